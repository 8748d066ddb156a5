// Files dragged onto the web view become "vennic://drag-drop" events:
// {type:"enter", paths}, {type:"over", position}, {type:"drop", paths},
// {type:"leave"}. A drag that offers text/uri-list is handled here and
// never reaches WebKit, so a dropped file never navigates the view; other
// drags (text or elements moved inside the page) stay the page's own.
#include <vector>

#include "app/commands.h"
#include "models/uri.h"
#include "shell/shell.h"

namespace vennic::gtk {
namespace {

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

void send(Shell& shell, std::string_view type, const std::vector<std::string>* paths, const int* x = nullptr,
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
  shell.emit(app::kDropEvent, payload);
}

void reset(Shell& shell) { shell.drop = DropState{}; }

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  auto& drop = shell.drop;
  if (!offers_files(context)) return FALSE;
  if (!drop.active) {
    reset(shell);
    drop.active = true;
  }
  if (!drop.requested) {
    drop.requested = true;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (drop.entered) send(shell, "over", nullptr, &x, &y);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer self) {
  auto& shell = *static_cast<Shell*>(self);
  auto& drop = shell.drop;
  if (!drop.active || gtk_selection_data_get_target(data) != uri_list_atom()) return;
  // WebKit's own handler would load the file into the view.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* raw = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (raw != nullptr && length > 0)
    drop.paths = uri::paths_from_uri_list(
        std::string_view(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length)));
  if (drop.dropping) {
    send(shell, "drop", &drop.paths);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(shell);
  } else if (!drop.entered) {
    drop.entered = true;
    send(shell, "enter", &drop.paths);
  }
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& drop = static_cast<Shell*>(data)->drop;
  if (!offers_files(context)) return FALSE;
  drop.active = true;
  drop.dropping = true;
  // The list is asked for again: the one fetched on entry may be stale
  // for sources that fill it lazily.
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

gboolean emit_leave(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  auto& drop = shell.drop;
  // GTK sends drag-leave right before drag-drop too; a drop in progress
  // is no leave.
  if (drop.active && !drop.dropping) {
    send(shell, "leave", nullptr);
    reset(shell);
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer shell) {
  if (!static_cast<Shell*>(shell)->drop.active) return;
  g_idle_add(emit_leave, shell);
}

}  // namespace

void connect_drop_target(Shell& shell) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), &shell);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &shell);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &shell);
}

}  // namespace vennic::gtk
