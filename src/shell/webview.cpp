// The web context and the web view: the page's data under the data
// directory, the app scheme, the bridge, and the rules that keep the view
// on our own page (no navigation elsewhere, no new windows, no downloads).
#include <filesystem>
#include <random>

#include "app/origin.h"
#include "platform/system.h"
#include "shell/shell.h"

namespace vennic::gtk {
namespace {

std::string random_token() {
  // 128 bits from the system's entropy source, as hex.
  std::random_device rd;
  std::string out;
  constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t v = rd();
    for (int b = 0; b < 8; ++b) out.push_back(kHex[(v >> (b * 4)) & 0xF]);
  }
  return out;
}

// The folder of the web process's extension (src/web_extension.cpp): beside
// the program in the build tree, else where the installation put it,
// relative to the program's own folder. Without it the page's garbage is
// collected only in the engine's own time.
std::string web_extensions_folder() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) return {};
  const auto beside = program / "web-extensions";
  if (std::filesystem::exists(beside / "vennic-web-extension.so", ec)) return beside.string();
  return (program / VENNIC_WEB_EXTENSIONS_FROM_PROGRAM).lexically_normal().string();
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && app::is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // What the view cannot show would become a download.
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (event->type == GDK_BUTTON_PRESS) shell.press = Shell::Press{event->button, event->time};
  return FALSE;  // the page gets the press as always
}

gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  static_cast<Shell*>(data)->press.reset();
  return FALSE;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(app::kWindowTitle);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, VENNIC_VERSION_MAJOR, VENNIC_VERSION_MINOR, VENNIC_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

}  // namespace

void prepare_web_engine() {
  // Without a graphics processor the view never composites (see
  // create_web_view), so WebKit's renderer for composited pages, which
  // shares its frames as DMA-BUF, is never used. WebKit does not know that
  // when it makes its context: it starts EGL on the software rasteriser to
  // try that renderer, ~100 ms of the start on the main thread, before the
  // web process is even launched. Told beforehand, it skips the probe.
  if (platform::has_gpu_render_node()) return;
  platform::set_engine_variable("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  platform::set_engine_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

void create_web_view(Shell& shell, const std::string& data_dir) {
  const auto base = std::filesystem::path(data_dir) / "webview";
  const std::string data_path = (base / "data").string();
  const std::string cache_path = (base / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_path.c_str(),
                                                                   "base-cache-directory", cache_path.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (const std::string extensions = web_extensions_folder(); !extensions.empty())
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  register_app_scheme(shell, context);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &shell);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }

  shell.token = random_token();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  connect_bridge(shell, content);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Without a graphics processor, WebKit's compositing runs its OpenGL on a
  // software rasteriser: every frame of the page then costs several times
  // the processor time and memory of drawing the page straight into one
  // picture (a keystroke over the library's grid: ~70 ms against ~20 ms, and
  // the window ~230 MB larger). The price is what only compositing draws:
  // the blur behind translucent layers, whose tinted backgrounds still show.
  // (prepare_web_engine has told the engine the same for the whole process.)
  if (!platform::has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
#ifdef VENNIC_DEVTOOLS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif

  shell.view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings", settings,
                   "is-controlled-by-automation", shell.automation ? TRUE : FALSE, nullptr)));
  shell.view_reference = shell.view;
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);  // the view keeps it

  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(shell.view, "button-press-event", G_CALLBACK(on_button_press), &shell);
  g_signal_connect(shell.view, "button-release-event", G_CALLBACK(on_button_release), &shell);
  connect_drop_target(shell);
  apply_background(shell);

  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  gtk_widget_show(GTK_WIDGET(shell.view));
  const std::string page(app::kAppPageUri);
  webkit_web_view_load_uri(shell.view, page.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));
}

void forget_window(Shell& shell) {
  if (shell.close_timer != 0) {
    g_source_remove(shell.close_timer);
    shell.close_timer = 0;
  }
  if (shell.view != nullptr) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(shell.view), &shell);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(shell.view), &shell);
    g_signal_handlers_disconnect_by_data(shell.view, &shell);
  }
  if (shell.window != nullptr) g_signal_handlers_disconnect_by_data(shell.window, &shell);
  shell.press.reset();
  shell.drop = DropState{};
  shell.view = nullptr;
  shell.window = nullptr;
}

}  // namespace vennic::gtk
