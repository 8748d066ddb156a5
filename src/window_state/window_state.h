// Window geometry: the main window reopens where and as large as the user
// left it.
//
// `window.json` holds a `SavedWindow`: the window's position (the origin of
// its frame) and its size (the content size), both in physical pixels.
// Position and size are saved and restored with the same measure, so a
// window that is closed and reopened keeps its size exactly; restoring an
// outer frame size as a content size would grow the window at every start.
//
// The window is seen through `Window`, which the desktop shell implements
// for its GTK window; everything else here needs no display.
//
// Failures are silent everywhere: a geometry that cannot be read or shown
// makes `restore` answer false (the caller then centres the window), a
// write that fails leaves the old file.
//
// Thread-safety: `restore` and `save` run on the window's thread (the main
// thread). `Saver` guards its last-save instant with its own mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::window_state {

inline constexpr std::uint32_t kMinWidth = 980;
inline constexpr std::uint32_t kMinHeight = 640;
// A monitor shows the window when they overlap by this much.
inline constexpr std::int64_t kMinOverlapAcross = 160;
inline constexpr std::int64_t kMinOverlapDown = 120;
inline constexpr std::chrono::milliseconds kSaveInterval{400};

struct SavedWindow {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// A rectangle in physical pixels (a monitor's full area, not its work area).
struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The window as geometry needs it.
class Window {
 public:
  virtual ~Window() = default;
  // Position and size in physical pixels; nothing when they cannot be read.
  [[nodiscard]] virtual std::optional<SavedWindow> geometry() = 0;
  // The monitors in the display's order; nothing when they cannot be listed.
  [[nodiscard]] virtual std::optional<std::vector<Rect>> monitors() = 0;
  virtual void set_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_position(std::int32_t x, std::int32_t y) = 0;
};

// Reads window.json's text: an object with the four keys (others skipped)
// or an array of the four values in key order; whole numbers in the range
// of their types; a key given twice or trailing text refuses it.
[[nodiscard]] std::expected<SavedWindow, std::string> parse(std::string_view text);

// Compact JSON with the keys in the order x, y, width, height.
[[nodiscard]] std::string to_json(const SavedWindow& w);

// Whether the saved geometry is large enough and some monitor shows it.
[[nodiscard]] bool restorable(const SavedWindow& w, std::span<const Rect> monitors);

// Applies the saved geometry (size, then position) when it is restorable.
[[nodiscard]] bool restore(Window& window, const std::string& path);

// Writes the window's geometry to `path` through a temporary file that is
// renamed over it, so a crash mid-write never leaves half a file.
void save(Window& window, const std::string& path);

// The save policy for window events: moves and resizes save at most once
// every kSaveInterval (no save is queued for later), a close request always
// saves. The first move or resize after construction saves at once.
class Saver {
 public:
  using Clock = std::chrono::steady_clock;

  Saver(std::string path, Clock::time_point attached_at = Clock::now());

  void on_moved_or_resized(Window& window, Clock::time_point now = Clock::now());
  void on_close_requested(Window& window);

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
  Clock::time_point last_save_;
};

}  // namespace vennic::window_state
