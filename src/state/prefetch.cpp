#include "state/prefetch.h"

#include <exception>

namespace vennic::state {

bool Prefetch::start(const std::string& db_path, TaskPool& pool, std::vector<std::pair<std::string, Build>> builds) {
  std::unique_lock lock(mutex_);
  if (started_) return false;
  started_ = true;
  auto conn = db::open(db_path);
  if (!conn) return false;
  // Read before any build opens its connection: a commit between this read
  // and a build's own read shows as a changed version too.
  auto version = db::data_version(*conn);
  if (!version) return false;
  version_db_ = std::move(*conn);
  version_ = *version;
  entries_.reserve(builds.size());
  for (const auto& b : builds) {
    Entry e;
    e.command = b.first;
    entries_.push_back(std::move(e));
  }
  waiting_ = entries_.size();
  lock.unlock();
  for (std::size_t i = 0; i < builds.size(); ++i) {
    if (!pool.post([this, i, build = std::move(builds[i].second)] { run(i, build); })) {
      std::lock_guard relock(mutex_);
      entries_[i].stage = Stage::Built;  // refused: a take answers nothing
    }
  }
  return true;
}

void Prefetch::run(std::size_t index, const Build& build) {
  {
    std::lock_guard lock(mutex_);
    auto& e = entries_[index];
    if (e.command.empty() || e.stage != Stage::Queued) return;  // taken before it began
    e.stage = Stage::Building;
  }
  std::optional<std::string> answer;
  try {
    answer = build();
  } catch (const std::exception&) {
    // A build that cannot allocate leaves the call to build its own.
  }
  std::lock_guard lock(mutex_);
  entries_[index].answer = std::move(answer);
  entries_[index].stage = Stage::Built;
  built_.notify_all();
}

Prefetch::Entry* Prefetch::find(std::string_view command) {
  for (auto& e : entries_)
    if (!e.command.empty() && e.command == command) return &e;
  return nullptr;
}

std::optional<std::string> Prefetch::take(std::string_view command, bool no_arguments, bool locked) {
  std::unique_lock lock(mutex_);
  if (waiting_ == 0) return std::nullopt;
  Entry* e = find(command);
  if (e == nullptr) return std::nullopt;
  if (e->stage == Stage::Building) built_.wait(lock, [e] { return e->stage == Stage::Built; });
  std::optional<std::string> answer = std::move(e->answer);
  e->answer.reset();
  e->command.clear();
  // Read at the hand-over itself: until now any commit of another
  // connection makes the built answer stale.
  if (answer && no_arguments && !locked) {
    const auto version = db::data_version(version_db_);
    if (!version || *version != version_) answer.reset();
  } else {
    answer.reset();
  }
  if (--waiting_ == 0) version_db_ = db::Connection{};
  return answer;
}

}  // namespace vennic::state
