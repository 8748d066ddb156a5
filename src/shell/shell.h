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
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // A random secret only the bridge script of the top frame knows; see
  // bridge.cpp.
  std::string token;

  // The last mouse press on the web view, for starting a window drag.
  struct Press {
    guint button = 0;
    guint32 time = 0;
  };
  std::optional<Press> press;

  // The desktop's colour-scheme preference, and our own window's choice.
  bool desktop_dark = false;
  std::optional<Theme> own_theme;
};

// webview.cpp: the web context (data under `data_dir`, the app scheme,
// automation when asked), the web view with the bridge, the page loaded.
void create_web_view(Shell& shell, const std::string& data_dir);

// scheme.cpp: serves vennic://localhost/ from the asset table.
void register_app_scheme(Shell& shell, WebKitWebContext* context);

// bridge.cpp: the user script's text and the message handler.
[[nodiscard]] std::string bridge_script(const std::string& token);
void connect_bridge(Shell& shell, WebKitUserContentManager* manager);

// ops.cpp: one shell operation; `done` is called once, on the main thread.
void shell_op(Shell& shell, const std::string& op, const Json& args, ShellDone done);

// dialogs.cpp: the native dialogs, shown without nested main loops.
void dialog_open(Shell& shell, const Json& args, ShellDone done);
void dialog_save(Shell& shell, const Json& args, ShellDone done);
void dialog_confirm(Shell& shell, const Json& args, ShellDone done);

// dragdrop.cpp: files dropped on the web view become "vennic://drag-drop"
// events and never navigate the view.
void connect_drop_target(Shell& shell);

// theme.cpp: follows the desktop's colour-scheme preference (which the
// page reads through prefers-color-scheme) and paints our own background.
void follow_desktop_theme(Shell& shell);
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
