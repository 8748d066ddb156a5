/*
 * Turns a window's geometry into a small JSON file and back, and decides whether a stored geometry
 * may be applied. On the way in, the text is parsed and range-checked, then held against the
 * minimum size and the monitors before the window is changed. On the way out, a temporary file is
 * written and renamed into place. Saver calls save for window events and keeps the only state
 * between calls, the instant of the last throttled save.
 */
#include "window_state/window_state.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "models/json.h"
#include "models/try.h"

namespace vennic::window_state {
namespace {

constexpr const char* kKeys[] = {"x", "y", "width", "height"};

std::expected<std::int32_t, std::string> read_i32(const json::Json& v) {
  VTRY(i, json::read_i64(v));
  // The check has to come before the cast, which would wrap 2147483648 to -2147483648.
  if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
    return std::unexpected(json::invalid_value(v, "i32"));
  return static_cast<std::int32_t>(i);
}

std::expected<SavedWindow, std::string> from_values(const json::Json* values[4]) {
  VTRY(x, read_i32(*values[0]));
  VTRY(y, read_i32(*values[1]));
  VTRY(width, json::read_u32(*values[2]));
  VTRY(height, json::read_u32(*values[3]));
  return SavedWindow{.x = x, .y = y, .width = width, .height = height};
}

}  // namespace

std::expected<SavedWindow, std::string> parse(std::string_view text) {
  VTRY(doc, json::parse_strict(text));
  const json::Json* values[4] = {};
  if (doc.is_object()) {
    for (int i = 0; i < 4; ++i) {
      auto it = doc.find(kKeys[i]);
      if (it == doc.end()) return std::unexpected(std::string("missing field `") + kKeys[i] + "`");
      // Points into doc, which therefore has to outlive the call of from_values below.
      values[i] = &*it;
    }
  } else if (doc.is_array()) {
    if (doc.size() != 4) return std::unexpected(std::string("invalid length, expected 4 values"));
    for (int i = 0; i < 4; ++i) values[i] = &doc[static_cast<std::size_t>(i)];
  } else {
    return std::unexpected(json::invalid_type(doc, "struct SavedWindow"));
  }
  return from_values(values);
}

std::string to_json(const SavedWindow& w) {
  json::OrderedJson j = json::OrderedJson::object();
  j["x"] = w.x;
  j["y"] = w.y;
  j["width"] = w.width;
  j["height"] = w.height;
  return json::dump(j);
}

bool restorable(const SavedWindow& w, std::span<const Rect> monitors) {
  if (w.width < kMinWidth || w.height < kMinHeight) return false;
  const std::int64_t left = w.x;
  const std::int64_t top = w.y;
  // In 32 bits these sums could overflow: x may be 2147483647 and the width 4294967295.
  const std::int64_t right = left + static_cast<std::int64_t>(w.width);
  const std::int64_t bottom = top + static_cast<std::int64_t>(w.height);
  return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
    // For x = 1760 and width 1180 on a 1920-wide monitor at 0 this is min(2940, 1920) - max(1760,
    // 0) = 160, just enough. With a gap between them it turns negative. Both spans must be met on
    // the same monitor; overlaps are not added up.
    const std::int64_t across = std::min(right, m.x + m.width) - std::max(left, m.x);
    const std::int64_t down = std::min(bottom, m.y + m.height) - std::max(top, m.y);
    return across >= kMinOverlapAcross && down >= kMinOverlapDown;
  });
}

bool restore(Window& window, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  auto saved = parse(text.str());
  if (!saved) return false;
  if (saved->width < kMinWidth || saved->height < kMinHeight) return false;
  auto monitors = window.monitors();
  if (!monitors || !restorable(*saved, *monitors)) return false;
  window.set_size(saved->width, saved->height);
  window.set_position(saved->x, saved->y);
  return true;
}

void save(Window& window, const std::string& path) {
  auto g = window.geometry();
  if (!g) return;
  const std::string text = to_json(*g);
  const std::string temp = path + ".tmp";
  {
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose writes out what is still buffered, so a write error may show only here; it also has
    // to run after a short fwrite, to release the file.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
      std::remove(temp.c_str());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::remove(temp.c_str());
}

// Two seconds is more than kSaveInterval, so even a move at attached_at itself passes the
// throttle.
Saver::Saver(std::string path, Clock::time_point attached_at)
    : path_(std::move(path)), last_save_(attached_at - std::chrono::seconds(2)) {}

void Saver::on_moved_or_resized(Window& window, Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    if (now - last_save_ < kSaveInterval) return;
    // Set before the write and whatever its outcome, so a failed save also uses up the interval.
    // The lock is released before the file is touched.
    last_save_ = now;
  }
  save(window, path_);
}

void Saver::on_close_requested(Window& window) { save(window, path_); }

}  // namespace vennic::window_state
