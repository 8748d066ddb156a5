// Start-up: the setup step shared by the desktop program and the
// black-box tool.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch.h"

namespace vennic::app {

// The main window as setup sees it; the desktop shell implements it, the
// black-box tool has none.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Places the window from window.json; false when it must be centred.
  virtual bool restore(const std::string& window_json_path) = 0;
  virtual void attach_geometry_saver(const std::string& window_json_path) = 0;
  virtual void center() = 0;
  virtual void show_and_focus() = 0;
};

// The commands the page's first load calls without arguments, whose
// answers setup builds ahead when there is a window (start_prefetch).
inline constexpr std::array<std::string_view, 2> kFirstLoadCommands = {"list_characters", "list_chats"};

// Resolves the data directory, builds and registers the AppState, starts
// building the first load's answers ahead (when there is a window and the
// app starts unlocked), places and shows the main window (when there is
// one), then starts the sweep of
// files a crash left behind and the import of the ".png" arguments on the
// blocking pool without waiting for them.
// `argv` is the full argument list, program path first.
[[nodiscard]] std::expected<void, std::string> setup_app(Runtime& rt, const std::vector<std::string>& argv,
                                                         MainWindow* window);

// A later launch of the program on the same data folder, handed over by
// the shell (see shell/instance.cpp): its ".png" arguments are imported as a
// fresh start imports them (relative ones against `cwd`, the launching
// process's working folder), and a route given with --chat or --character
// is sent to the page as kLaunchRouteEvent ({characterId, chatId}, the
// same record as `startup_route`). The start-up route itself is kept.
inline constexpr std::string_view kLaunchRouteEvent = "launch:route";
void handle_later_launch(Runtime& rt, const std::vector<std::string>& argv, const std::string& cwd);

// The arguments after the program path whose lower-cased text ends in ".png".
[[nodiscard]] std::vector<std::string> card_arguments(const std::vector<std::string>& argv);

}  // namespace vennic::app
