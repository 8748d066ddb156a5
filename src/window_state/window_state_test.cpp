/*
 * Checks the geometry code without a display, from the JSON text up to the save throttle. Parsing
 * and the monitor test are run over tables of cases, while the file tests each work in a directory
 * of their own and pass a fake window to restore, save and Saver. The fake keeps its geometry in
 * memory and logs calls, so a test can tell both what was applied and in which order. Time is
 * handed to Saver as an argument.
 */
#include "window_state/window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vennic::window_state {
namespace {

namespace fs = std::filesystem;

// Stands in for the GTK window, which needs a display: it holds a geometry
// and records what restore applied, in order.
class FakeWindow final : public Window {
 public:
  std::optional<SavedWindow> current = SavedWindow{100, 80, 1180, 760};
  std::optional<std::vector<Rect>> screens = std::vector<Rect>{{0, 0, 1920, 1080}};
  std::vector<std::string> calls;

  std::optional<SavedWindow> geometry() override { return current; }
  std::optional<std::vector<Rect>> monitors() override {
    // The question is logged as well as the setters, so a test can see how far restore got;
    // geometry() is not logged.
    calls.push_back("monitors");
    return screens;
  }
  void set_size(std::uint32_t w, std::uint32_t h) override {
    calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    // Writing back into current lets a restored fake be saved again with its new size; a fake
    // without a geometry stays without one.
    if (current) current->width = w, current->height = h;
  }
  void set_position(std::int32_t x, std::int32_t y) override {
    calls.push_back("position " + std::to_string(x) + "," + std::to_string(y));
    if (current) current->x = x, current->y = y;
  }
};

class WindowStateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the tests of this fixture apart, and the remove_all below clears what
    // an earlier run may have left under the same name.
    dir_ = fs::temp_directory_path() /
           ("vennic-window-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "window.json").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next call reads it.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string path_;
};

// A height of 0 is accepted here because parse checks types and ranges only; the minimum size is
// left to restorable.
TEST(WindowStateParse, ReadsOnlyWholeGeometries) {
  struct Case {
    std::string text;
    std::optional<SavedWindow> want;
  } cases[] = {
      {R"({"x":10,"y":-20,"width":1180,"height":760})", SavedWindow{10, -20, 1180, 760}},
      {R"({"height":760,"width":1180,"y":2,"x":1,"maximized":true})", SavedWindow{1, 2, 1180, 760}},
      {R"( [5,6,1000,700] )", SavedWindow{5, 6, 1000, 700}},
      {R"({"x":-2147483648,"y":2147483647,"width":4294967295,"height":0})",
       SavedWindow{INT32_MIN, INT32_MAX, UINT32_MAX, 0}},
      {R"({"x":1,"y":2,"width":1180})", std::nullopt},                 // no height
      {R"({"x":1,"y":2,"width":1180.5,"height":760})", std::nullopt},  // fractional
      {R"({"x":1,"y":2,"width":1180.0,"height":760})", std::nullopt},  // not a whole JSON number
      {R"({"x":1,"y":2,"width":-1180,"height":760})", std::nullopt},   // negative size
      {R"({"x":2147483648,"y":2,"width":1180,"height":760})", std::nullopt},
      {R"({"x":1,"y":2,"width":4294967296,"height":760})", std::nullopt},
      {R"({"x":"1","y":2,"width":1180,"height":760})", std::nullopt},
      {R"({"x":1,"x":1,"y":2,"width":1180,"height":760})", std::nullopt},  // key twice
      {R"({"x":1,"y":2,"width":1180,"height":760} x)", std::nullopt},      // trailing text
      {R"([5,6,1000])", std::nullopt},
      {R"([5,6,1000,700,1])", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    EXPECT_EQ(r.has_value(), c.want.has_value()) << c.text;
    if (r && c.want) EXPECT_EQ(*r, *c.want) << c.text;
  }
  EXPECT_EQ(to_json(SavedWindow{-3, 4, 1180, 760}), R"({"x":-3,"y":4,"width":1180,"height":760})");
}

// With x = -1180 + 160 the window spans -1020 to 160, so 160 pixels show. At x = 3000 it spans
// 3000 to 4180, inside the second monitor's 1920 to 4480, and fails when only the first monitor is
// listed.
TEST(WindowStateRestorable, NeedsSizeAndAMonitorThatShowsIt) {
  const std::vector<Rect> one = {{0, 0, 1920, 1080}};
  const std::vector<Rect> two = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
  struct Case {
    SavedWindow w;
    std::vector<Rect> monitors;
    bool want;
  } cases[] = {
      {{100, 80, 1180, 760}, one, true},
      {{100, 80, 979, 760}, one, false},
      {{100, 80, 1180, 639}, one, false},
      {{100, 80, 980, 640}, one, true},
      {{1920 - 160, 1080 - 120, 1180, 760}, one, true},   // exactly 160 x 120 visible
      {{1920 - 159, 1080 - 120, 1180, 760}, one, false},  // 159 across
      {{1920 - 160, 1080 - 119, 1180, 760}, one, false},  // 119 down
      {{-1180 + 160, 0, 1180, 760}, one, true},           // hangs off the left edge
      {{3000, 200, 1180, 760}, one, false},               // on a monitor no longer there
      {{3000, 200, 1180, 760}, two, true},
      {{INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX}, one, false},  // no overflow
      {{100, 80, 1180, 760}, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(restorable(c.w, c.monitors), c.want) << c.w.x << "," << c.w.y << " " << c.w.width << "x" << c.w.height;
}

TEST_F(WindowStateFiles, SavedWindowReopensWhereAndAsLargeAsItWas) {
  FakeWindow first;
  first.current = SavedWindow{300, 150, 1400, 900};
  save(first, path_);
  EXPECT_EQ(read(), R"({"x":300,"y":150,"width":1400,"height":900})");
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));

  FakeWindow second;
  ASSERT_TRUE(restore(second, path_));
  // The exact list fixes the order: the monitors are asked for before anything changes, then size
  // goes before position.
  EXPECT_EQ(second.calls, (std::vector<std::string>{"monitors", "size 1400x900", "position 300,150"}));
  // The same measure both ways: saving the restored window changes nothing.
  save(second, path_);
  EXPECT_EQ(read(), R"({"x":300,"y":150,"width":1400,"height":900})");
}

TEST_F(WindowStateFiles, UnusableFilesAnswerFalseAndTouchNothing) {
  FakeWindow w;
  EXPECT_FALSE(restore(w, path_));  // no file
  // One text does not parse, one is 900 wide and so under the minimum of 980, and one starts at x
  // = 5000, past the right edge of the 1920-wide screen.
  for (const std::string text : {std::string("{broken"), std::string(R"({"x":0,"y":0,"width":900,"height":700})"),
                                 std::string(R"({"x":5000,"y":0,"width":1200,"height":700})")}) {
    write(text);
    FakeWindow fresh;
    EXPECT_FALSE(restore(fresh, path_)) << text;
    // Only the third text gets as far as the monitors, so the log may be empty or hold that one
    // entry; a size or position call fails the test.
    for (const auto& call : fresh.calls) EXPECT_EQ(call, "monitors") << text;
  }
  // This geometry fits the fake's default screen, so the false below can only come from the absent
  // monitor list.
  write(R"({"x":0,"y":0,"width":1200,"height":700})");
  FakeWindow no_monitors;
  no_monitors.screens.reset();
  EXPECT_FALSE(restore(no_monitors, path_));
  // A window whose geometry cannot be read writes nothing.
  FakeWindow blind;
  blind.current.reset();
  save(blind, path_);
  EXPECT_EQ(read(), R"({"x":0,"y":0,"width":1200,"height":700})");
}

TEST_F(WindowStateFiles, SaverThrottlesMovesButNeverTheClose) {
  using namespace std::chrono_literals;
  // Instants are passed in as offsets from t0, so the intervals are exact and nothing has to
  // sleep.
  const auto t0 = Saver::Clock::now();
  Saver saver(path_, t0);
  FakeWindow w;
  auto at = [&](int x) { w.current->x = x; };

  at(1);
  saver.on_moved_or_resized(w, t0);  // the first move saves at once
  EXPECT_EQ(parse(read())->x, 1);
  at(2);
  saver.on_moved_or_resized(w, t0 + 399ms);  // inside the interval: skipped, not queued
  EXPECT_EQ(parse(read())->x, 1);
  at(3);
  // The throttle skips only what is less than kSaveInterval, so exactly 400 ms already saves.
  saver.on_moved_or_resized(w, t0 + 400ms);
  EXPECT_EQ(parse(read())->x, 3);
  at(4);
  saver.on_close_requested(w);  // right after a save, still written
  EXPECT_EQ(parse(read())->x, 4);
  at(5);
  // The last throttled save was at 400 ms: 500 - 400 = 100 is skipped, and 800 - 400 = 400 below
  // saves.
  saver.on_moved_or_resized(w, t0 + 500ms);  // the close did not move the instant
  EXPECT_EQ(parse(read())->x, 4);
  saver.on_moved_or_resized(w, t0 + 800ms);
  EXPECT_EQ(parse(read())->x, 5);
}

TEST_F(WindowStateFiles, FailedWriteKeepsTheOldFile) {
  write(R"({"x":1,"y":1,"width":1200,"height":700})");
  fs::create_directories(path_ + ".tmp");  // the temporary file cannot be created
  FakeWindow w;
  // save returns as soon as fopen fails, before the rename that would replace the old file.
  save(w, path_);
  EXPECT_EQ(read(), R"({"x":1,"y":1,"width":1200,"height":700})");
}

}  // namespace
}  // namespace vennic::window_state
