// Themes.
//
// The page's "system" theme reads prefers-color-scheme, which WebKitGTK
// takes from GTK's gtk-application-prefer-dark-theme setting. That setting
// is written here from the desktop's colour-scheme preference only (the
// settings portal, else GSettings), and kept up to date when it changes.
// The app's own light/dark choice never touches it: it styles only our
// window (the background painted behind the page and, on X11, the theme
// variant the window manager draws the frame in), so choosing "dark" in
// the app and later "system" again still shows what the desktop prefers.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "shell/shell.h"

namespace vennic::gtk {
namespace {

// Painted behind the page, whose background is transparent.
constexpr GdkRGBA kLightBackground{0xe9 / 255.0, 0xea / 255.0, 0xee / 255.0, 1.0};
constexpr GdkRGBA kDarkBackground{0x13 / 255.0, 0x12 / 255.0, 0x16 / 255.0, 1.0};

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";

Shell* g_shell = nullptr;
bool g_portal_answered = false;

void set_desktop_dark(bool dark) {
  g_shell->desktop_dark = dark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  apply_background(*g_shell);
}

// The portal's value: 0 no preference, 1 prefer dark, 2 prefer light.
void take_portal_value(GVariant* value) {
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    g_portal_answered = true;
    set_desktop_dark(g_variant_get_uint32(value) == 1);
  }
  g_variant_unref(value);
}

void on_portal_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                       gpointer) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
    take_portal_value(value);
  } else if (value != nullptr) {
    g_variant_unref(value);
  }
}

void on_portal_read(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return;  // no portal: GSettings stays in charge
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  take_portal_value(value);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) return;
  g_dbus_connection_signal_subscribe(bus, kPortalName, kPortalSettings, "SettingChanged", kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_portal_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kPortalSettings, "ReadOne",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_portal_read, nullptr);
  // The bus connection stays open for the subscription.
}

void take_gsettings(GSettings* settings) {
  if (g_portal_answered) return;
  gchar* scheme = g_settings_get_string(settings, kColorScheme);
  set_desktop_dark(g_strcmp0(scheme, "prefer-dark") == 0);
  g_free(scheme);
}

void on_gsettings_changed(GSettings* settings, const char*, gpointer) { take_gsettings(settings); }

}  // namespace

void follow_desktop_theme(Shell& shell) {
  g_shell = &shell;
  // GSettings aborts on a schema or key it does not know, so both are
  // looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE) : nullptr;
  if (schema != nullptr) {
    if (g_settings_schema_has_key(schema, kColorScheme)) {
      GSettings* settings = g_settings_new(kInterfaceSchema);  // kept for the life of the process
      g_signal_connect(settings, "changed::color-scheme", G_CALLBACK(on_gsettings_changed), nullptr);
      take_gsettings(settings);
    }
    g_settings_schema_unref(schema);
  }
  // Without a session bus there is no portal; asking would start one.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
  apply_background(shell);
}

void set_own_theme(Shell& shell, std::optional<Theme> theme) {
  shell.own_theme = theme;
  apply_background(shell);
}

void apply_background(Shell& shell) {
  const bool dark = shell.own_theme ? *shell.own_theme == Theme::Dark : shell.desktop_dark;
  const GdkRGBA& colour = dark ? kDarkBackground : kLightBackground;
  if (shell.view != nullptr) webkit_web_view_set_background_color(shell.view, &colour);
  if (shell.window != nullptr) {
    // The window itself shows the same colour until the view first paints;
    // the provider belongs to this window's style only.
    static GtkCssProvider* provider = nullptr;
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(shell.window));
    if (provider == nullptr) {
      provider = gtk_css_provider_new();
      gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gchar* rgb = gdk_rgba_to_string(&colour);
    gchar* css = g_strdup_printf("window { background-color: %s; }", rgb);
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    g_free(css);
    g_free(rgb);
  }
#ifdef GDK_WINDOWING_X11
  if (shell.window != nullptr) {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(shell.window));
    if (w != nullptr && GDK_IS_X11_WINDOW(w)) {
      char variant_dark[] = "dark";
      char variant_light[] = "light";
      gdk_x11_window_set_theme_variant(w, dark ? variant_dark : variant_light);
    }
  }
#endif
}

}  // namespace vennic::gtk
