// The main window as setup and the geometry saver see it.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/config.h"
#include "app/startup.h"
#include "window_state/window_state.h"

namespace vennic::gtk {

class MainWindow final : public app::MainWindow, public window_state::Window {
 public:
  // Creates the hidden window from the configuration.
  explicit MainWindow(const app::WindowConfig& config);

  [[nodiscard]] GtkWindow* gtk() const { return window_; }

  // app::MainWindow
  bool restore(const std::string& window_json_path) override;
  void attach_geometry_saver(const std::string& window_json_path) override;
  void center() override;
  void show_and_focus() override;

  // window_state::Window: GTK's frame position and content size, times the
  // scale factor; set_size and set_position take the same measure.
  std::optional<window_state::SavedWindow> geometry() override;
  std::optional<std::vector<window_state::Rect>> monitors() override;
  void set_size(std::uint32_t width, std::uint32_t height) override;
  void set_position(std::int32_t x, std::int32_t y) override;

 private:
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

  GtkWindow* window_;
  std::unique_ptr<window_state::Saver> saver_;
};

}  // namespace vennic::gtk
