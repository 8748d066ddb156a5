/*
 * Wraps a top-level GTK window and converts between GTK's own units and the scaled ones used by
 * the window_state interface. Sizes and positions are multiplied by the widget's scale factor when
 * read and divided by it when set. Configure and delete events go on to the geometry saver, which
 * exists only once attach_geometry_saver has run; until then the handlers do nothing.
 */
#include "shell/window.h"

#include <limits>

namespace vennic::gtk {
namespace {

// Held to at least 1 because set_size and set_position divide by it.
int scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

}  // namespace

MainWindow::MainWindow(const app::WindowConfig& config) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(config.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, config.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, TRUE);
  // Both handlers get this object's bare address, so it must stay in place for as long as the
  // window can emit.
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
}

bool MainWindow::restore(const std::string& window_json_path) { return window_state::restore(*this, window_json_path); }

void MainWindow::attach_geometry_saver(const std::string& window_json_path) {
  saver_ = std::make_unique<window_state::Saver>(window_json_path);
}

void MainWindow::center() { gtk_window_set_position(window_, GTK_WIN_POS_CENTER); }

void MainWindow::show_and_focus() {
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

std::optional<window_state::SavedWindow> MainWindow::geometry() {
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &w, &h);
  if (w <= 0 || h <= 0) return std::nullopt;
  // The 64-bit factor keeps the products from overflowing before the range check. At scale 2, a
  // 1200 by 800 window at (100, 50) is reported as 2400 by 1600 at (200, 100).
  const std::int64_t s = scale_of(window_);
  const std::int64_t px = x * s, py = y * s, pw = w * s, ph = h * s;
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Width and height are already positive here, so only their upper bound needs a test.
  if (px < kMin || px > kMax || py < kMin || py > kMax || pw > kMax || ph > kMax) return std::nullopt;
  return window_state::SavedWindow{static_cast<std::int32_t>(px), static_cast<std::int32_t>(py),
                                   static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)};
}

std::optional<std::vector<window_state::Rect>> MainWindow::monitors() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (display == nullptr) return std::nullopt;
  const int n = gdk_display_get_n_monitors(display);
  if (n <= 0) return std::nullopt;
  const std::int64_t s = scale_of(window_);
  std::vector<window_state::Rect> out;
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    // Skipped monitors leave the list shorter than n, possibly empty.
    if (m == nullptr) continue;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    out.push_back({r.x * s, r.y * s, r.width * s, r.height * s});
  }
  return out;
}

// The division drops the remainder: at scale 2, a width of 2401 becomes 1200. A quotient of 0 is
// raised to 1, as GTK requires a positive size.
void MainWindow::set_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t s = static_cast<std::uint32_t>(scale_of(window_));
  gtk_window_resize(window_, static_cast<int>(std::max<std::uint32_t>(1, width / s)),
                    static_cast<int>(std::max<std::uint32_t>(1, height / s)));
}

void MainWindow::set_position(std::int32_t x, std::int32_t y) {
  const int s = scale_of(window_);
  // Signed division rounds toward zero, so -3 at scale 2 becomes -1.
  gtk_window_move(window_, x / s, y / s);
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->saver_) w->saver_->on_moved_or_resized(*w);
  // FALSE lets GTK's own handling of the event continue.
  return FALSE;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->saver_) w->saver_->on_close_requested(*w);
  return FALSE;  // the close goes on
}

}  // namespace vennic::gtk
