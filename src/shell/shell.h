// The desktop shell: one GTK window hosting one WebKit web view that shows
// the embedded front end, the bridge between the page and the command
// machinery, and the shell services the page uses besides commands
// (dialogs, window drag and maximise, theme, dropped files, version,
// clipboard text, the product site's origin).
//
// Threads: everything here runs on the main thread (the GTK loop) except
// `emit` and the senders and answers of calls, which may run on any thread
// and hand their work to the main thread through `on_main`.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/dispatch.h"
#include "models/json.h"

namespace vennic::gtk {

using json::Json;
using json::OrderedJson;

// Queues `fn` to run on the main thread, after everything queued before it
// (never inline, even on the main thread, so the order of sends is kept).
void on_main(std::function<void()> fn);

// Finishes a shell operation (on the main thread): a value or an error text.
using ShellDone = std::function<void(std::expected<OrderedJson, std::string>)>;

enum class Theme { Light, Dark };

// A file drag over the web view, between its "enter" and its drop or leave.
struct DropState {
  bool active = false;     // a file drag is over the view
  bool requested = false;  // its uri-list was asked for
  bool entered = false;    // "enter" was sent ("over" follows it only)
  bool dropping = false;   // the drop happened; the list finishes it
  std::vector<std::string> paths;
};

// A native dialog now shown, with the way to answer it as its cancel
// button would (the answer reaches the page, the dialog goes).
struct OpenDialog {
  GObject* dialog;
  std::function<void()> cancel;
};

class Shell final : public app::AppHandle {
 public:
  Shell(const app::AppConfig& config, bool automation) : config(config), automation(automation) {}

  // Events reach the page's listeners; callable from any thread.
  void emit(std::string_view event, const OrderedJson& payload) override;

  // Evaluates `script` in the page's top frame (main thread only).
  void run_script(const std::string& script);

  const app::AppConfig& config;
  const bool automation;
  app::Runtime* runtime = nullptr;
  // The window and its view from their creation until the window's
  // "destroy", null after it: work queued before the close (answers,
  // channel messages, events, theme changes, timers) may run in the same
  // main-loop pass as the destroy and must find no window. Every user
  // checks for null.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // The shell's own reference to the view (taken with g_object_ref_sink),
  // held until the process ends, so that the view's memory outlives any
  // pointer to it that GTK or WebKit still hand to us during the close.
  WebKitWebView* view_reference = nullptr;
  // The pending close of the window after the page's window.close().
  guint close_timer = 0;
  // A random secret only the bridge script of the top frame knows; see
  // bridge.cpp.
  std::string token;

  // The last mouse press on the web view, for starting a window drag.
  struct Press {
    guint button = 0;
    guint32 time = 0;
  };
  std::optional<Press> press;

  DropState drop;

  // The desktop's colour-scheme preference, and our own window's choice.
  bool desktop_dark = false;
  std::optional<Theme> own_theme;
  // Set once the settings portal told the desktop's preference: GSettings
  // then no longer decides.
  bool portal_answered = false;
  GSettings* desktop_settings = nullptr;
  GDBusConnection* bus = nullptr;
  guint portal_subscription = 0;
  // Our window's background while the view has not painted.
  GtkCssProvider* background_css = nullptr;
  // The GTK theme's light and dark variants, given to every widget of the
  // dialogs (see theme.cpp).
  GtkCssProvider* dialog_themes[2] = {nullptr, nullptr};

  std::vector<OpenDialog> open_dialogs;
};

// webview.cpp: the web context (data under `data_dir`, the app scheme,
// automation when asked), the web view with the bridge, the page loaded.
// `forget_window` (on the window's "destroy", before its children go)
// disconnects every handler of ours from the window, the view and its
// context and content manager, stops the close timer and clears `window`
// and `view`.
void create_web_view(Shell& shell, const std::string& data_dir);
void forget_window(Shell& shell);
// Settings the web engine reads when it starts, before its first use and
// before any other thread runs (see webview.cpp).
void prepare_web_engine();

// scheme.cpp: serves vennic://localhost/ from the asset table.
void register_app_scheme(Shell& shell, WebKitWebContext* context);

// bridge.cpp: the user script's text and the message handler.
[[nodiscard]] std::string bridge_script(const std::string& token);
void connect_bridge(Shell& shell, WebKitUserContentManager* manager);

// ops.cpp: one shell operation; `done` is called once, on the main thread.
void shell_op(Shell& shell, const std::string& op, const Json& args, ShellDone done);

// dialogs.cpp: the native dialogs, shown without nested main loops.
// `cancel_dialogs` answers every open one as its cancel button would and
// closes it (the lock leaves no question over the lock screen).
void dialog_open(Shell& shell, const Json& args, ShellDone done);
void dialog_save(Shell& shell, const Json& args, ShellDone done);
void dialog_confirm(Shell& shell, const Json& args, ShellDone done);
void cancel_dialogs(Shell& shell);

// dragdrop.cpp: files dropped on the web view become "vennic://drag-drop"
// events and never navigate the view.
void connect_drop_target(Shell& shell);

// theme.cpp: follows the desktop's colour-scheme preference (which the
// page reads through prefers-color-scheme), paints our own background and
// gives every other window of ours (the native dialogs) the page's theme.
void follow_desktop_theme(Shell& shell);
void forget_desktop_theme(Shell& shell);
void set_own_theme(Shell& shell, std::optional<Theme> theme);
void apply_background(Shell& shell);

// instance.cpp: one window per data folder. `claim_instance` (before GTK
// starts) answers the registered application when this process is the
// first on its data folder (nullptr when there is no session bus); when
// another process holds the folder, it hands this command line to that
// one and ends the process. `serve_later_launches` lets the window take
// later launches (shown, cards imported, route sent to the page);
// `refuse_later_launches` makes them wait for the next process once the
// window is closing.
[[nodiscard]] GApplication* claim_instance(const std::vector<std::string>& argv);
void serve_later_launches(GApplication* application, Shell& shell);
void refuse_later_launches();

// run.cpp: the program.
[[nodiscard]] int run(std::vector<std::string> argv);

}  // namespace vennic::gtk
