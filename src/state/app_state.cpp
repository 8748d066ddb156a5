/*
 * Builds the application's shared state: it settles the data paths, prepares the database, creates
 * the HTTP client and reads the start route from the command line. Paths must be resolved first,
 * because create opens the database at the path they hold. The remaining methods manage cancel
 * tokens by key and the set of chats with a running memory job, each under its own lock.
 */
#include "state/app_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <glib.h>

#include "db/db.h"
#include "models/try.h"
#include "models/utf8.h"

namespace vennic::state {
namespace {

constexpr std::string_view kCreateDataDirFailed = "Не удалось создать папку данных: {}";

}  // namespace

std::expected<Paths, std::string> Paths::at(const std::string& data_dir) {
  Paths p;
  p.data_dir = data_dir;
  const std::filesystem::path dir(data_dir);
  p.db_path = (dir / "vennic.sqlite3").string();
  p.avatars_dir = (dir / "avatars").string();
  p.install_id_path = (dir / "install-id").string();
  p.last_ping_path = (dir / "last-ping").string();
  p.pin_attempts_path = (dir / "pin-attempts.json").string();
  std::error_code ec;
  // Creating the avatars folder also creates the data folder above it, so the database has a
  // directory to go into.
  std::filesystem::create_directories(p.avatars_dir, ec);
  if (ec) return std::unexpected(fmt::format(kCreateDataDirFailed, ec.message()));
  if (!std::filesystem::is_directory(p.avatars_dir, ec))
    return std::unexpected(fmt::format(kCreateDataDirFailed, std::strerror(ENOTDIR)));
  return p;
}

std::expected<Paths, std::string> Paths::init() {
  if (const char* env = std::getenv("VENNIC_DATA_DIR")) {
    const std::string_view v(env);
    // An invalid or blank override falls through to the user data directory. A usable one is
    // final: if its folder cannot be created, the error is returned without trying the default.
    if (utf8::valid(v) && !utf8::is_blank(v)) return at(std::string(v));
  }
  const char* base = g_get_user_data_dir();
  if (base == nullptr || *base == '\0')
    return std::unexpected(std::string("Не удалось определить папку данных: no user data directory"));
  return at((std::filesystem::path(base) / "com.vennic.desktop").string());
}

StartupRoute StartupRoute::from_args(const std::vector<std::string>& argv) {
  StartupRoute r;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const auto& a = argv[i];
    // An option in last place has no value and is ignored. The argument after an option is
    // consumed whatever it looks like, so "--chat --character" gives a chat_id of "--character".
    // If an option is repeated, the last value wins.
    if (i + 1 >= argv.size()) break;
    if (a == "--chat") {
      r.chat_id = argv[++i];
    } else if (a == "--character") {
      r.character_id = argv[++i];
    }
  }
  return r;
}

std::expected<AppState, std::string> AppState::create(Paths paths, const std::vector<std::string>& argv, bool locked) {
  VTRY_VOID(db::init(paths.db_path));
  VTRY(held, db::open(paths.db_path));
  auto client = net::HttpClient::create(std::chrono::seconds(600));
  if (!client) return std::unexpected(fmt::format("Не удалось создать HTTP-клиент: {}", client.error()));

  AppState s;
  // Moved only now, since db::init and db::open above still read paths.db_path.
  s.data_paths = std::move(paths);
  s.client = std::move(*client);
  s.cancels = std::make_shared<Guarded<std::map<std::string, CancelToken>>>();
  s.startup = StartupRoute::from_args(argv);
  s.locked = std::make_shared<std::atomic<bool>>(locked);
  s.memory_jobs = std::make_shared<Guarded<std::set<std::string>>>();
  s.pin_attempts = std::make_shared<Guarded<PinAttempts>>();
  s.held_db = std::make_shared<db::Connection>(std::move(held));
  return s;
}

void AppState::close_database() {
  // The checkpoint needs the open connection, so it comes before the replacement. Assigning
  // through the pointer empties the connection for every holder of held_db.
  if (!held_db || held_db->handle() == nullptr) return;
  (void)db::checkpoint(*held_db);
  *held_db = db::Connection{};
}

std::string translation_cancel_key(std::string_view character_id) { return fmt::format("translate:{}", character_id); }

CancelToken AppState::register_cancel(const std::string& key) {
  CancelToken token;
  // A second registration under the same key replaces the first token without cancelling it.
  cancels->with_lock([&](auto& registry) { registry.insert_or_assign(key, token); });
  return token;
}

void AppState::cancel(const std::string& key) {
  cancels->with_lock([&](auto& registry) {
    if (auto it = registry.find(key); it != registry.end()) it->second.cancel();
  });
}

// The token is compared so that a finished job cannot remove its successor's entry: if A and then
// B register the same key, A's call finds B's token and leaves it.
void AppState::clear_cancel(const std::string& key, const CancelToken& token) {
  cancels->with_lock([&](auto& registry) {
    if (auto it = registry.find(key); it != registry.end() && it->second.same_as(token)) registry.erase(it);
  });
}

void AppState::cancel_prefix(std::string_view prefix) {
  cancels->with_lock([&](auto& registry) {
    // The map is sorted, so keys sharing a prefix are adjacent and the first mismatch ends the
    // walk. An empty prefix cancels every entry. Cancelled entries stay registered until
    // clear_cancel.
    for (auto it = registry.lower_bound(std::string(prefix)); it != registry.end(); ++it) {
      if (!std::string_view(it->first).starts_with(prefix)) break;
      it->second.cancel();
    }
  });
}

bool AppState::is_registered(const std::string& key) const {
  return cancels->with_lock([&](const auto& registry) { return registry.contains(key); });
}

bool AppState::begin_memory_job(const std::string& chat_id) {
  // False means the chat already has a job. That caller must not call end_memory_job, which would
  // erase the running job's mark.
  return memory_jobs->with_lock([&](auto& jobs) { return jobs.insert(chat_id).second; });
}

void AppState::end_memory_job(const std::string& chat_id) {
  memory_jobs->with_lock([&](auto& jobs) { jobs.erase(chat_id); });
}

}  // namespace vennic::state
