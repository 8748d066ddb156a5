// Files dragged onto the web view become "vennic://drag-drop" events:
// {type:"enter", paths}, {type:"over", position}, {type:"drop", paths},
// {type:"leave"}. A drag that offers text/uri-list is handled here and
// never reaches WebKit, so a dropped file never navigates the view; other
// drags (text or elements moved inside the page) stay the page's own.
#include <vector>

#include "models/uri.h"
#include "shell/shell.h"

namespace vennic::gtk {
namespace {

constexpr const char* kDropEvent = "vennic://drag-drop";

struct DropState {
  Shell* shell = nullptr;
  bool active = false;      // a file drag is over the view
  bool requested = false;   // its uri-list was asked for
  bool entered = false;     // "enter" was sent ("over" follows it only)
  bool dropping = false;    // the drop happened; the list finishes it
  std::vector<std::string> paths;
};

DropState g_drop;

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  const GdkAtom want = uri_list_atom();
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == want) return true;
  return false;
}

OrderedJson paths_json(const std::vector<std::string>& paths) {
  OrderedJson a = OrderedJson::array();
  for (const auto& p : paths) a.push_back(p);
  return a;
}

void send(std::string_view type, const std::vector<std::string>* paths, const int* x = nullptr,
          const int* y = nullptr) {
  OrderedJson payload = OrderedJson::object();
  payload["type"] = std::string(type);
  if (paths != nullptr) payload["paths"] = paths_json(*paths);
  if (x != nullptr && y != nullptr) {
    OrderedJson pos = OrderedJson::object();
    pos["x"] = *x;
    pos["y"] = *y;
    payload["position"] = std::move(pos);
  }
  g_drop.shell->emit(kDropEvent, payload);
}

void reset() {
  g_drop.active = false;
  g_drop.requested = false;
  g_drop.entered = false;
  g_drop.dropping = false;
  g_drop.paths.clear();
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  if (!offers_files(context)) return FALSE;
  if (!g_drop.active) {
    reset();
    g_drop.active = true;
  }
  if (!g_drop.requested) {
    g_drop.requested = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (g_drop.entered) send("over", nullptr, &x, &y);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                      guint time, gpointer) {
  if (!g_drop.active || gtk_selection_data_get_target(data) != uri_list_atom()) return;
  // WebKit's own handler would load the file into the view.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* raw = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (raw != nullptr && length > 0)
    g_drop.paths = uri::paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(raw),
                                                             static_cast<std::size_t>(length)));
  if (g_drop.dropping) {
    send("drop", &g_drop.paths);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset();
  } else if (!g_drop.entered) {
    g_drop.entered = true;
    send("enter", &g_drop.paths);
  }
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!offers_files(context)) return FALSE;
  g_drop.active = true;
  g_drop.dropping = true;
  // The list is asked for again: the one fetched on entry may be stale
  // for sources that fill it lazily.
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

gboolean emit_leave(gpointer) {
  // GTK sends drag-leave right before drag-drop too; a drop in progress
  // is no leave.
  if (g_drop.active && !g_drop.dropping) {
    send("leave", nullptr);
    reset();
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer) {
  if (!g_drop.active) return;
  g_idle_add(emit_leave, nullptr);
  (void)context;
}

}  // namespace

void connect_drop_target(Shell& shell) {
  g_drop.shell = &shell;
  GtkWidget* view = GTK_WIDGET(shell.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
}

}  // namespace vennic::gtk
