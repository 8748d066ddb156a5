// Themes.
//
// The page's "system" theme reads prefers-color-scheme, which WebKitGTK
// takes from GTK's gtk-application-prefer-dark-theme setting. That setting
// is written here from the desktop's colour-scheme preference only (the
// settings portal, else GSettings), and kept up to date when it changes.
// The app's own light/dark choice never touches it: it styles only our
// window (the background painted behind the page and, on X11, the theme
// variant the window manager draws the frame in) and our other windows
// (the native dialogs take the theme the page shows, see below), so
// choosing "dark" in the app and later "system" again still shows what the
// desktop prefers.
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

bool shows_dark(const Shell& shell) { return shell.own_theme ? *shell.own_theme == Theme::Dark : shell.desktop_dark; }

void set_desktop_dark(Shell& shell, bool dark) {
  shell.desktop_dark = dark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  apply_background(shell);
}

// The portal's value: 0 no preference, 1 prefer dark, 2 prefer light.
void take_portal_value(Shell& shell, GVariant* value) {
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    shell.portal_answered = true;
    set_desktop_dark(shell, g_variant_get_uint32(value) == 1);
  }
  g_variant_unref(value);
}

void on_portal_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                       gpointer shell) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
    take_portal_value(*static_cast<Shell*>(shell), value);
  } else if (value != nullptr) {
    g_variant_unref(value);
  }
}

void on_portal_read(GObject* source, GAsyncResult* result, gpointer shell) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return;  // no portal: GSettings stays in charge
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  take_portal_value(*static_cast<Shell*>(shell), value);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) return;
  if (shell.window == nullptr) {  // closed meanwhile
    g_object_unref(bus);
    return;
  }
  // The connection stays open for the subscription.
  shell.bus = bus;
  shell.portal_subscription =
      g_dbus_connection_signal_subscribe(bus, kPortalName, kPortalSettings, "SettingChanged", kPortalPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_portal_changed, &shell, nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kPortalSettings, "ReadOne",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_portal_read, &shell);
}

void take_gsettings(Shell& shell, GSettings* settings) {
  if (shell.portal_answered) return;
  gchar* scheme = g_settings_get_string(settings, kColorScheme);
  set_desktop_dark(shell, g_strcmp0(scheme, "prefer-dark") == 0);
  g_free(scheme);
}

void on_gsettings_changed(GSettings* settings, const char*, gpointer shell) {
  take_gsettings(*static_cast<Shell*>(shell), settings);
}

// The dialogs' theme. The GTK setting that picks the theme's dark variant
// is the desktop's (the page reads it back), so the variant the page shows
// is given to each widget of every window but the main one instead: the
// theme's light or dark style sheet, one step above the theme the screen
// has (GtkSettings gives that one the settings priority), on the widget's
// own style context (which reaches no other widget).

GtkCssProvider* dialog_theme(Shell& shell, bool dark) {
  GtkCssProvider*& provider = shell.dialog_themes[dark ? 1 : 0];
  if (provider == nullptr) {
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    provider = gtk_css_provider_get_named(name != nullptr ? name : "Adwaita", dark ? "dark" : nullptr);
    g_free(name);
  }
  return provider;
}

bool in_main_window(const Shell& shell, GtkWidget* widget) {
  return shell.window != nullptr && gtk_widget_get_toplevel(widget) == GTK_WIDGET(shell.window);
}

void style_dialog_widget(Shell& shell, GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  const bool dark = shows_dark(shell);
  gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(dialog_theme(shell, !dark)));
  gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(dialog_theme(shell, dark)));
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(dialog_theme(shell, dark)),
                                 GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
}

void set_frame_variant(GtkWidget* window, bool dark) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* w = gtk_widget_get_window(window);
  if (w != nullptr && GDK_IS_X11_WINDOW(w)) {
    char variant_dark[] = "dark";
    char variant_light[] = "light";
    gdk_x11_window_set_theme_variant(w, dark ? variant_dark : variant_light);
  }
#else
  (void)window;
  (void)dark;
#endif
}

void style_dialog_tree(GtkWidget* widget, gpointer shell) {
  style_dialog_widget(*static_cast<Shell*>(shell), widget);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), style_dialog_tree, shell);
}

// Every widget is styled as it is realized, so rows and popovers a dialog
// makes later get the theme too.
gboolean on_any_realize(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (!in_main_window(shell, widget)) style_dialog_widget(shell, widget);
  return TRUE;  // stays installed
}

// A dialog's own frame is realized before its first map.
gboolean on_any_map(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(widget) && !in_main_window(shell, widget)) set_frame_variant(widget, shows_dark(shell));
  return TRUE;
}

void restyle_dialogs(Shell& shell) {
  const bool dark = shows_dark(shell);
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    auto* widget = GTK_WIDGET(w->data);
    if (shell.window != nullptr && widget == GTK_WIDGET(shell.window)) continue;
    style_dialog_tree(widget, &shell);
    set_frame_variant(widget, dark);
  }
  g_list_free(windows);
}

}  // namespace

void follow_desktop_theme(Shell& shell) {
  // GSettings aborts on a schema or key it does not know, so both are
  // looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE) : nullptr;
  if (schema != nullptr) {
    if (g_settings_schema_has_key(schema, kColorScheme)) {
      shell.desktop_settings = g_settings_new(kInterfaceSchema);  // kept for the life of the process
      g_signal_connect(shell.desktop_settings, "changed::color-scheme", G_CALLBACK(on_gsettings_changed), &shell);
      take_gsettings(shell, shell.desktop_settings);
    }
    g_settings_schema_unref(schema);
  }
  // Without a session bus there is no portal; asking would start one.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, &shell);
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_any_realize, &shell, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_any_map, &shell, nullptr);
  apply_background(shell);
}

void forget_desktop_theme(Shell& shell) {
  if (shell.desktop_settings != nullptr) g_signal_handlers_disconnect_by_data(shell.desktop_settings, &shell);
  if (shell.bus != nullptr && shell.portal_subscription != 0) {
    g_dbus_connection_signal_unsubscribe(shell.bus, shell.portal_subscription);
    shell.portal_subscription = 0;
  }
}

void set_own_theme(Shell& shell, std::optional<Theme> theme) {
  shell.own_theme = theme;
  apply_background(shell);
}

void apply_background(Shell& shell) {
  const bool dark = shows_dark(shell);
  const GdkRGBA& colour = dark ? kDarkBackground : kLightBackground;
  if (shell.view != nullptr) webkit_web_view_set_background_color(shell.view, &colour);
  if (shell.window != nullptr) {
    // The window itself shows the same colour until the view first paints;
    // the provider belongs to this window's style only.
    if (shell.background_css == nullptr) {
      shell.background_css = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(shell.window)),
                                     GTK_STYLE_PROVIDER(shell.background_css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gchar* rgb = gdk_rgba_to_string(&colour);
    gchar* css = g_strdup_printf("window { background-color: %s; }", rgb);
    gtk_css_provider_load_from_data(shell.background_css, css, -1, nullptr);
    g_free(css);
    g_free(rgb);
    set_frame_variant(GTK_WIDGET(shell.window), dark);
  }
  restyle_dialogs(shell);
}

}  // namespace vennic::gtk
