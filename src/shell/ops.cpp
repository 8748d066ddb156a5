// The shell operations the page calls besides commands.
#include <memory>

#include "shell/shell.h"

namespace vennic::gtk {
namespace {

std::string unknown_op(const std::string& op) { return "Shell operation " + op + " not found"; }

void start_drag(Shell& shell) {
  // A drag starts only from a press that is still held on the web view;
  // the window manager needs that press's button and time.
  if (!shell.press || shell.window == nullptr) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(shell.window));
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(shell.window, static_cast<gint>(shell.press->button), x, y, shell.press->time);
  shell.press.reset();
}

void toggle_maximize(Shell& shell) {
  if (shell.window == nullptr) return;
  if (gtk_window_is_maximized(shell.window)) {
    gtk_window_unmaximize(shell.window);
  } else {
    gtk_window_maximize(shell.window);
  }
}

// The text on the desktop clipboard, read natively: the web view's own
// clipboard API would need a permission that we grant to no page. Only our
// own top-level page reaches shell operations (see bridge.cpp). No text on
// the clipboard answers "", which the page reports as an empty clipboard.
void read_clipboard_text(Shell& shell, ShellDone done) {
  GtkClipboard* clipboard =
      shell.window != nullptr
          ? gtk_widget_get_clipboard(GTK_WIDGET(shell.window), gdk_atom_intern_static_string("CLIPBOARD"))
          : nullptr;
  if (clipboard == nullptr) return done(std::unexpected(std::string("clipboard unavailable")));
  auto* pending = new ShellDone(std::move(done));
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<ShellDone> finish(static_cast<ShellDone*>(data));
        (*finish)(OrderedJson(std::string(text != nullptr ? text : "")));
      },
      pending);
}

}  // namespace

void shell_op(Shell& shell, const std::string& op, const Json& args, ShellDone done) {
  if (op == "dialog_open") return dialog_open(shell, args, std::move(done));
  if (op == "dialog_save") return dialog_save(shell, args, std::move(done));
  if (op == "dialog_confirm") return dialog_confirm(shell, args, std::move(done));
  if (op == "clipboard_read_text") return read_clipboard_text(shell, std::move(done));
  if (op == "version") return done(OrderedJson(std::string(app::kVersion)));
  if (op == "start_drag") {
    start_drag(shell);
    return done(OrderedJson(nullptr));
  }
  if (op == "toggle_maximize") {
    toggle_maximize(shell);
    return done(OrderedJson(nullptr));
  }
  if (op == "set_theme") {
    auto theme = args.find("theme");
    if (theme != args.end() && *theme == "light") {
      set_own_theme(shell, Theme::Light);
    } else if (theme != args.end() && *theme == "dark") {
      set_own_theme(shell, Theme::Dark);
    } else {
      return done(std::unexpected(std::string("invalid args `theme` for shell operation `set_theme`: ") +
                                  "expected \"light\" or \"dark\""));
    }
    return done(OrderedJson(nullptr));
  }
  done(std::unexpected(unknown_op(op)));
}

}  // namespace vennic::gtk
