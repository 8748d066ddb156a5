/*
 * Checks which command-line arguments count as card files and in which order setup drives the main
 * window. The window is a recorder whose methods append to one list; comparing that list whole
 * makes a missing, extra or misplaced call fail. Setup itself runs on a temporary data folder,
 * with an in-memory secret store installed beforehand.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "invoke.h"
#include "platform/secret_store.h"

namespace vennic::app {
namespace {

class NullApp final : public AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

// Records what setup asks of the main window, in order.
class RecordingWindow final : public MainWindow {
 public:
  explicit RecordingWindow(bool restores) : restores_(restores) {}
  bool restore(const std::string& path) override {
    calls.push_back("restore " + path);
    // The scripted result picks setup's branch: false makes it call center().
    return restores_;
  }
  void attach_geometry_saver(const std::string& path) override { calls.push_back("attach " + path); }
  void center() override { calls.push_back("center"); }
  void show_and_focus() override { calls.push_back("show"); }
  std::vector<std::string> calls;

 private:
  bool restores_;
};

TEST(Startup, CardArgumentsAreThePngFilesAfterTheProgramPath) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> want;
  } cases[] = {
      {{"/opt/card.png"}, {}},  // the program path is never a card
      {{"vennic", "a.png", "B.PNG", "c.Png", "d.png.txt", "e.jpg"}, {"a.png", "B.PNG", "c.Png"}},
      {{"vennic", ".png"}, {".png"}},
      {{"vennic", "--chat", "x.PNG", "--character", "y.png"}, {"x.PNG", "y.png"}},
      {{"vennic", "bad\xff.png"}, {"bad\xff.png"}},  // passed on unchanged
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(card_arguments(c.argv), c.want) << (c.argv.empty() ? "(none)" : c.argv.back());
  }
}

TEST(Startup, SetupPlacesTheWindowBeforeWatchingAndShowingIt) {
  platform::use_secret_store(platform::make_memory_secret_store());
  for (const bool restores : {true, false}) {
    testing::TempDir dir;
    const std::string data = dir.path() + "/data";
    // Must be set before setup_app resolves the data folder; the window.json path expected below
    // depends on it.
    setenv("VENNIC_DATA_DIR", data.c_str(), 1);
    // Declared before the runtime, which is built on it, so it is destroyed after the runtime.
    NullApp app;
    Runtime rt(app);
    RecordingWindow window(restores);
    auto r = setup_app(rt, {"vennic"}, &window);
    unsetenv("VENNIC_DATA_DIR");
    ASSERT_TRUE(r) << r.error();
    const std::string geometry = data + "/window.json";
    std::vector<std::string> want = {"restore " + geometry, "attach " + geometry, "show"};
    // A failed restore puts centring second, giving restore, center, attach, show.
    if (!restores) want.insert(want.begin() + 1, "center");
    EXPECT_EQ(window.calls, want) << restores;
    ASSERT_NE(rt.state(), nullptr);
  }
}

}  // namespace
}  // namespace vennic::app
