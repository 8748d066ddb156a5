#include "app/startup.h"

#include <exception>
#include <filesystem>

#include "app/commands.h"
#include "chats/chats.h"
#include "creator/save.h"
#include "library/library.h"
#include "models/utf8.h"
#include "security/pin_record.h"
#include "security/security.h"

namespace vennic::app {

std::vector<std::string> card_arguments(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (utf8::lower(argv[i]).ends_with(".png")) out.push_back(argv[i]);
  }
  return out;
}

namespace {

// Starts the import of `cards` on the blocking pool without waiting for it.
void start_import(Runtime& rt, std::vector<std::string> cards) {
  if (cards.empty()) return;
  // Not waited for: the window and the commands are served meanwhile.
  // The outcomes are dropped; do_import tells the page when it is done.
  rt.blocking_pool().post([&app = rt.app(), copy = *rt.state(), cards = std::move(cards)] {
    try {
      (void)library::do_import(app, copy, cards);
    } catch (const std::exception&) {
      // An import that cannot allocate ends quietly; nothing waits for it.
    }
  });
}

}  // namespace

std::expected<void, std::string> setup_app(Runtime& rt, const std::vector<std::string>& argv, MainWindow* window) {
  auto paths = state::Paths::init();
  if (!paths) return std::unexpected(paths.error());
  auto st = state::AppState::create(*paths, argv, security::locked_at_start());
  if (!st) return std::unexpected(st.error());
  rt.manage(std::move(*st));
  auto& state = *rt.state();
  security::restore_attempts(state);
  // Chats whose character is gone would make every chat list fail; a
  // failure here leaves them for the next start.
  (void)chats::remove_orphan_chats(state.data_paths.db_path);
  // The window's page asks for these lists first: built while the window
  // and its web view start. A locked app would refuse them to the page.
  if (window != nullptr && !state.is_locked()) start_prefetch(rt, kFirstLoadCommands);

  if (window != nullptr) {
    const auto geometry = (std::filesystem::path(state.data_paths.data_dir) / "window.json").string();
    if (!window->restore(geometry)) window->center();
    window->attach_geometry_saver(geometry);
    window->show_and_focus();
  }

  // What a crash left in the avatars folder (files of no character,
  // temporary files, card files of interrupted saves), removed after the
  // window is up, while commands are already served.
  rt.blocking_pool().post([copy = state] {
    try {
      (void)library::sweep_leftover_files(copy);
      (void)creator::sweep_temporary_cards(copy.data_paths.avatars_dir);
    } catch (const std::exception&) {
      // A sweep that cannot allocate leaves the files for the next start.
    }
  });

  start_import(rt, card_arguments(argv));
  return {};
}

void handle_later_launch(Runtime& rt, const std::vector<std::string>& argv, const std::string& cwd) {
  if (rt.state() == nullptr) return;
  auto cards = card_arguments(argv);
  for (auto& card : cards) {
    const std::filesystem::path path(card);
    if (path.is_relative() && !cwd.empty()) card = (std::filesystem::path(cwd) / path).string();
  }
  start_import(rt, std::move(cards));
  const auto route = state::StartupRoute::from_args(argv);
  if (route.character_id || route.chat_id) rt.app().emit(kLaunchRouteEvent, route_json(route));
}

}  // namespace vennic::app
