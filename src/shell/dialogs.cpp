// Native dialogs for the page: open, save (GtkFileChooserNative) and the
// two-button confirmation (GtkMessageDialog). Each is shown without a
// nested main loop; its response finishes the operation later. Every
// dialog shown is listed in `Shell::open_dialogs` until its response, so
// the lock can answer it with its cancelling response.
#include <algorithm>
#include <memory>
#include <vector>

#include "models/utf8.h"
#include "shell/shell.h"

namespace vennic::gtk {
namespace {

// A dialog whose caller names no title is called by the window's name
// (GTK would show the program's package name).
std::string title_or_default(const std::optional<std::string>& title) {
  if (title && !title->empty()) return *title;
  return std::string(app::kWindowTitle);
}

// Both response handlers call this before they answer, so a dialog that is finishing can no longer
// be cancelled through its entry. When `cancel_dialogs` has already emptied the list, nothing
// matches and nothing happens.
void forget_dialog(Shell& shell, gpointer dialog) {
  std::erase_if(shell.open_dialogs, [dialog](const OpenDialog& d) { return d.dialog == dialog; });
}

// One entry of the chooser's file type list. Each extension is given without its dot, as "png", or
// as "*" for every file; `pattern_for` makes the pattern.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

std::string arg_error(std::string_view op, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for shell operation `" + std::string(op) +
         "`: " + std::string(reason);
}

// An optional text argument; absent and null are none.
std::expected<std::optional<std::string>, std::string> optional_text(std::string_view op, const Json& args,
                                                                     std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  auto s = json::read_string(*it);
  if (!s) return std::unexpected(arg_error(op, key, s.error()));
  return std::optional<std::string>{std::move(*s)};
}

// Reads the whole "filters" argument or fails at the first bad entry, so a partly read list is
// never shown. Absent and null give an empty list, and the chooser then gets no filter.
std::expected<std::vector<Filter>, std::string> filters_of(std::string_view op, const Json& args) {
  std::vector<Filter> out;
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return out;
  if (!it->is_array()) return std::unexpected(arg_error(op, "filters", json::invalid_type(*it, "a sequence")));
  for (const auto& f : *it) {
    if (!f.is_object()) return std::unexpected(arg_error(op, "filters", json::invalid_type(f, "a filter")));
    Filter filter;
    // A missing name, or one that is no string, leaves the name empty and is no error, unlike
    // missing extensions.
    if (auto n = f.find("name"); n != f.end() && n->is_string()) filter.name = n->get<std::string>();
    auto exts = f.find("extensions");
    if (exts == f.end() || !exts->is_array())
      return std::unexpected(arg_error(op, "filters", "a filter needs its extensions"));
    for (const auto& e : *exts) {
      auto s = json::read_string(e);
      if (!s) return std::unexpected(arg_error(op, "filters", s.error()));
      filter.extensions.push_back(std::move(*s));
    }
    out.push_back(std::move(filter));
  }
  return out;
}

// "*.png" that also matches "CARD.PNG": GTK's patterns are case-sensitive.
std::string pattern_for(const std::string& extension) {
  // Must come before the loop, which would turn the star into a literal one: "*.[*]" matches only
  // names ending in ".*".
  if (extension == "*") return "*";
  std::string p = "*.";
  // Each ASCII letter becomes a pair of both cases, so "png" gives "*.[pP][nN][gG]". Digits, dots
  // and the bytes of non-ASCII characters pass unchanged: "tar.gz" gives
  // "*.[tT][aA][rR].[gG][zZ]".
  for (char c : extension) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // ASCII cases differ only in bit 0x20: 'P' (0x50) becomes 'p' (0x70), and 'p' stays as it
      // is.
      const char lower = static_cast<char>(c | 0x20);
      const char upper = static_cast<char>(lower - 'a' + 'A');
      p += '[';
      p += lower;
      p += upper;
      p += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      // In brackets a wildcard stands for itself: "c*" gives "*.[cC][*]", which matches "x.c*" but
      // not "x.cpp".
      p += '[';
      p += c;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filter, pattern_for(e).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
}

// File names are bytes; the page gets text. A name that is not UTF-8 is
// handed over with its bad bytes replaced (it then names no file, which
// the command reading it reports).
std::string path_text(const char* filename) { return utf8::lossy(filename); }

// What a shown file dialog needs when it ends. It is allocated in `show_file_dialog` and freed by
// `on_file_response`, which also releases the reference held in `dialog`.
struct FileRequest {
  Shell& shell;
  GtkFileChooserNative* dialog;
  bool multiple;
  ShellDone done;
};

// Reached from the "response" signal or directly from the entry's cancel, and must run just once
// per dialog, since it frees `data`. The caller gets null when nothing was chosen, an array of
// paths when `multiple` is set, and otherwise one path.
void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileRequest> req(static_cast<FileRequest*>(data));
  // Taken off the list first: the entry's cancel holds this request and dialog, both gone once
  // this function returns.
  forget_dialog(req->shell, dialog);
  OrderedJson result(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (req->multiple) {
      result = OrderedJson::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n != nullptr; n = n->next) result.push_back(path_text(static_cast<char*>(n->data)));
      // GTK hands over both the list and the names in it, so both are freed here.
      g_slist_free_full(names, g_free);
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      result = path_text(name);
      g_free(name);
    }
  }
  req->done(std::move(result));
  g_object_unref(req->dialog);
}

// Returns as soon as the dialog is shown; `done` is called later, from `on_file_response`.
void show_file_dialog(Shell& shell, GtkFileChooserAction action, const std::optional<std::string>& title,
                      const std::vector<Filter>& filters, bool multiple, const std::optional<std::string>& default_path,
                      ShellDone done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title_or_default(title).c_str(), shell.window, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, filters);
  // For "/home/a/cards.json" the chooser opens in "/home/a" with "cards.json" as the name. For
  // plain "cards.json" the directory part is ".", so the folder is left to GTK and only the name
  // is set. A suggested name is for saving only; `dialog_open` passes no path.
  if (default_path && !default_path->empty()) {
    gchar* dir = g_path_get_dirname(default_path->c_str());
    gchar* base = g_path_get_basename(default_path->c_str());
    if (g_path_is_absolute(default_path->c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(dir);
    g_free(base);
  }
  auto* req = new FileRequest{shell, dialog, multiple, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), req);
  // A hidden native dialog emits no response: the cancel gives it.
  shell.open_dialogs.push_back({G_OBJECT(dialog), [dialog, req] {
                                  // Hidden before the handler runs, because the handler gives up
                                  // the dialog's reference.
                                  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
                                  on_file_response(GTK_NATIVE_DIALOG(dialog), GTK_RESPONSE_CANCEL, req);
                                }});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Holds no dialog, unlike `FileRequest`: GTK owns a message dialog, and destroying it in the
// handler is enough.
struct ConfirmRequest {
  Shell& shell;
  ShellDone done;
};

// Only the OK button answers true. The cancel button, Escape and closing the window all answer
// false.
void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ConfirmRequest> req(static_cast<ConfirmRequest*>(data));
  forget_dialog(req->shell, dialog);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  req->done(OrderedJson(response == GTK_RESPONSE_OK));
}

}  // namespace

// Arguments are checked before anything is shown, and the first bad one ends the call with its
// error, so `done` gets either an error or the dialog's result.
void dialog_open(Shell& shell, const Json& args, ShellDone done) {
  constexpr std::string_view kOp = "dialog_open";
  bool multiple = false;
  // Absent and null both mean a single file.
  if (auto m = args.find("multiple"); m != args.end() && !m->is_null()) {
    auto b = json::read_bool(*m);
    if (!b) return done(std::unexpected(arg_error(kOp, "multiple", b.error())));
    multiple = *b;
  }
  auto filters = filters_of(kOp, args);
  if (!filters) return done(std::unexpected(filters.error()));
  auto title = optional_text(kOp, args, "title");
  if (!title) return done(std::unexpected(title.error()));
  show_file_dialog(shell, GTK_FILE_CHOOSER_ACTION_OPEN, *title, *filters, multiple, std::nullopt, std::move(done));
}

void dialog_save(Shell& shell, const Json& args, ShellDone done) {
  constexpr std::string_view kOp = "dialog_save";
  auto filters = filters_of(kOp, args);
  if (!filters) return done(std::unexpected(filters.error()));
  auto default_path = optional_text(kOp, args, "defaultPath");
  if (!default_path) return done(std::unexpected(default_path.error()));
  auto title = optional_text(kOp, args, "title");
  if (!title) return done(std::unexpected(title.error()));
  // With `multiple` false the answer is one path or null, never an array.
  show_file_dialog(shell, GTK_FILE_CHOOSER_ACTION_SAVE, *title, *filters, false, *default_path, std::move(done));
}

void dialog_confirm(Shell& shell, const Json& args, ShellDone done) {
  constexpr std::string_view kOp = "dialog_confirm";
  std::string texts[5];
  constexpr std::string_view kKeys[5] = {"message", "title", "kind", "okLabel", "cancelLabel"};
  // Texts are stored in the order of `kKeys`, and an absent one becomes empty.
  for (int i = 0; i < 5; ++i) {
    auto t = optional_text(kOp, args, kKeys[i]);
    if (!t) return done(std::unexpected(t.error()));
    texts[i] = t->value_or("");
  }
  // Names are bound by position, so their order must match `kKeys`; a swap would compile and mix
  // up the texts.
  const auto& [message, title, kind, ok_label, cancel_label] = texts;
  // A kind other than "info" or "error", or none, shows as a warning.
  GtkMessageType type = GTK_MESSAGE_WARNING;
  if (kind == "info") type = GTK_MESSAGE_INFO;
  if (kind == "error") type = GTK_MESSAGE_ERROR;
  // The message goes in as an argument of "%s", so a percent sign in it, as in "50% done", is
  // shown and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      shell.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title_or_default(title).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
  // Enter keeps the safe choice: these boxes guard destructive actions.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  auto* req = new ConfirmRequest{shell, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_confirm_response), req);
  // Here the cancel needs no direct call of the handler: `gtk_dialog_response` emits the signal,
  // and `on_confirm_response` runs before it returns.
  shell.open_dialogs.push_back(
      {G_OBJECT(dialog), [dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); }});
  gtk_widget_show(dialog);
}

// The list is moved to a local one first, because the handlers erase from `Shell::open_dialogs`:
// walking that list directly would invalidate the loop and destroy a cancel function while it
// runs.
void cancel_dialogs(Shell& shell) {
  // Each answer takes its dialog off the list.
  const auto open = std::move(shell.open_dialogs);
  shell.open_dialogs.clear();
  for (const auto& d : open) d.cancel();
}

}  // namespace vennic::gtk
