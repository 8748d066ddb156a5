// Answers built ahead of their call.
//
// At start-up the app builds the answers of the commands its page asks for
// first, on a pool, while the window and the web view are still starting.
// The first call of such a command takes the answer built ahead instead of
// building its own, but only while that answer is still the one its own
// build would give: no other connection committed a change to the database
// since before the build began (SQLite's data version, read twice on one
// connection of the prefetch's own that never writes, so every commit by any
// operation of this or another process counts), the app is unlocked, and the
// call has no arguments, as the built one had none. An answer is handed at
// most once: the command's first call drops it whether handed or not, so its
// memory goes at once and a later call always builds anew.
//
// What the build reads beside the database (the thumbnails' files) the app
// writes just before a commit of the row naming them, so a build between
// the two is stale by that commit. Only a file written whose commit then
// fails is missed: the answer built ahead keeps the picture from before it.
//
// Thread-safety: `start` and `take` may be called from any thread. A take of
// an answer still being built waits for that build; one whose build has not
// begun yet drops it and answers nothing, so a take never waits on a job
// that is still queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.h"
#include "state/pool.h"

namespace vennic::state {

class Prefetch {
 public:
  // Builds one command's answer: its JSON text, or nothing when the command
  // failed (its call then runs it again and answers its own error).
  using Build = std::function<std::optional<std::string>()>;

  // Reads the data version of the database at `db_path`, then posts one job
  // per command to `pool`. Only the first start does anything; false when
  // nothing was started (a second start, no connection, no version).
  bool start(const std::string& db_path, TaskPool& pool, std::vector<std::pair<std::string, Build>> builds);

  // The answer built ahead for a call of `command`, when it is still valid
  // for a call with no arguments (`no_arguments`) made while the app is not
  // `locked`; nothing otherwise. The command's entry is gone afterwards.
  [[nodiscard]] std::optional<std::string> take(std::string_view command, bool no_arguments, bool locked);

 private:
  enum class Stage { Queued, Building, Built };
  struct Entry {
    std::string command;
    Stage stage = Stage::Queued;
    std::optional<std::string> answer;
  };

  void run(std::size_t index, const Build& build);
  // The entry of `command` still waiting to be taken, or nullptr.
  Entry* find(std::string_view command);

  std::mutex mutex_;
  std::condition_variable built_;
  bool started_ = false;
  // Never erased while jobs run (they find their entry by index): a taken
  // entry is marked by an empty command.
  std::vector<Entry> entries_;
  std::size_t waiting_ = 0;  // entries not yet taken
  db::Connection version_db_;
  std::int64_t version_ = 0;
};

}  // namespace vennic::state
