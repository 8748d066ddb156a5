// The one shared application state.
//
// `AppState` is created once by setup and then handed (by reference, or as
// a copy) to the command handlers. A copy copies `data_paths` and `startup`
// and shares every other member, so all copies see one cancellation
// registry, one memory-job set, one lock flag, one PIN-attempt record and
// one HTTP client.
//
// Locking: `cancels`, `memory_jobs` and `pin_attempts` are each a
// `Guarded` value with its own mutex, reached only through `with_lock`. No
// operation holds two of them. The registry and the job set are held for
// one map or set operation only. The PIN attempts are the one exception
// to "no lock across I/O": security writes the attempts file while it holds
// their mutex, on purpose, so records reach the file in the order of the
// entries; a wrong PIN waits for that small write.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.h"
#include "net/http.h"
#include "models/cancel.h"

namespace vennic::state {

using models::CancelToken;

// Every creator request registers under a key of its own that begins with
// this prefix, so one stop (the creator's cancel, the app lock) reaches all
// of the requests that run, and each request clears only its own entry.
inline constexpr std::string_view kCreatorCancelPrefix = "creator#";

// Data locations. Plain texts; a copy copies them.
struct Paths {
  std::string data_dir;
  std::string db_path;      // data_dir/vennic.sqlite3
  std::string avatars_dir;  // data_dir/avatars
  // The heartbeat's two files; deleting the settings and the key removes
  // them with the rest, since the app then starts over as on a first run.
  std::string install_id_path;  // data_dir/install-id
  std::string last_ping_path;   // data_dir/last-ping
  // The wrong-PIN count and lock-out end, kept across restarts.
  std::string pin_attempts_path;  // data_dir/pin-attempts.json

  // Resolves the data directory (VENNIC_DATA_DIR when set and not blank,
  // exactly as set; else $XDG_DATA_HOME/com.vennic.desktop), creates the
  // avatars folder with every missing parent.
  [[nodiscard]] static std::expected<Paths, std::string> init();

  // The same for a given directory (used by init and by tests).
  [[nodiscard]] static std::expected<Paths, std::string> at(const std::string& data_dir);
};

struct StartupRoute {
  std::optional<std::string> character_id;
  std::optional<std::string> chat_id;

  // Scans the full argument list (program path first, skipped).
  [[nodiscard]] static StartupRoute from_args(const std::vector<std::string>& argv);
};

struct PinAttempts {
  std::optional<std::chrono::steady_clock::time_point> locked_until;
  std::uint32_t failures = 0;
};

// A value reached only under its mutex: `with_lock(fn)` calls fn(value)
// with the mutex held and answers what fn answers. fn must not call back
// into the same Guarded (the mutex is not recursive).
template <class T>
class Guarded {
 public:
  template <class Fn>
  decltype(auto) with_lock(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }
  template <class Fn>
  decltype(auto) with_lock(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(std::as_const(value_));
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The key a character's translation run registers its stop under.
[[nodiscard]] std::string translation_cancel_key(std::string_view character_id);

class AppState {
 public:
  Paths data_paths;
  std::shared_ptr<net::HttpClient> client;
  std::shared_ptr<Guarded<std::map<std::string, CancelToken>>> cancels;
  StartupRoute startup;
  std::shared_ptr<std::atomic<bool>> locked;
  std::shared_ptr<Guarded<std::set<std::string>>> memory_jobs;
  std::shared_ptr<Guarded<PinAttempts>> pin_attempts;
  // An idle connection held from create() on, never used for a statement:
  // while it is open no operation's close is the last one, so a command does
  // not fold the write-ahead log into the database file at its close (two
  // syncs) nor make a new log at the next write (two more). Committed data
  // is as safe in the log: after a crash the next open replays it.
  std::shared_ptr<db::Connection> held_db;

  // Initialises and migrates the database, builds the HTTP client and reads
  // the start-up route from `argv`. The caller says whether the app starts
  // locked (start-up asks the PIN record: security::locked_at_start).
  [[nodiscard]] static std::expected<AppState, std::string> create(Paths paths, const std::vector<std::string>& argv,
                                                                   bool locked);

  // A fresh token stored under `key`; an earlier one is replaced, not cancelled.
  CancelToken register_cancel(const std::string& key);
  // Cancels the token under `key` (it stays registered). Unknown key: nothing.
  void cancel(const std::string& key);
  // Removes the entry under `key` without cancelling it, but only while the
  // entry is `token` itself: a newer run under the same key keeps its entry.
  void clear_cancel(const std::string& key, const CancelToken& token);
  // Cancels every token whose key begins with `prefix` (they stay
  // registered). Used for families of runs that one stop must all reach.
  void cancel_prefix(std::string_view prefix);
  // True while a token is registered under `key` (a run that has not
  // cleared its entry).
  [[nodiscard]] bool is_registered(const std::string& key) const;

  // True when the chat's memory job was not running and now is.
  bool begin_memory_job(const std::string& chat_id);
  void end_memory_job(const std::string& chat_id);

  // Copies the write-ahead log into the database file and closes the held
  // connection, so that after a clean exit the file alone holds every
  // committed write; commands still running keep their own connections, and
  // the last of them to close folds in the rest. For the program's exit,
  // on one thread; later calls do nothing. The held connection also closes
  // when the last copy of the state goes.
  void close_database();

  [[nodiscard]] bool is_locked() const { return locked->load(std::memory_order_acquire); }
  void set_locked(bool value) { locked->store(value, std::memory_order_release); }
};

}  // namespace vennic::state
