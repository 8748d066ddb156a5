#include "app/dispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "invoke.h"
#include "models/records.h"
#include "platform/device_auth.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"

namespace vennic::app {
namespace {

class NullApp final : public AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

// Answers of calls, from whichever threads answer them.
struct Answers {
  std::mutex mutex;
  std::condition_variable arrived;
  std::map<std::string, std::pair<bool, std::string>> by_name;
  std::vector<std::string> order;
  std::size_t count = 0;

  Call make(std::string name, Json args = Json::object()) {
    Call c;
    c.name = std::move(name);
    c.args = std::move(args);
    c.answer = [this, name = c.name](bool ok, std::string text) {
      const Json v = Json::parse(text);
      std::lock_guard lock(mutex);
      ++count;
      by_name[name] = {ok, v.is_string() ? v.get<std::string>() : text};
      order.push_back(name);
      arrived.notify_all();
    };
    return c;
  }
  std::pair<bool, std::string> of(const std::string& name) {
    std::lock_guard lock(mutex);
    return by_name.at(name);
  }
  bool has(const std::string& name) {
    std::lock_guard lock(mutex);
    return by_name.contains(name);
  }
  // The call's answer once it came; nothing if it did not come in `limit`
  // (a bound for a failing run, not a wait for anything).
  std::optional<std::pair<bool, std::string>> wait_for(const std::string& name, std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, limit, [&] { return by_name.contains(name); })) return std::nullopt;
    return by_name.at(name);
  }
};

state::AppState make_state(const std::string& dir, bool locked) {
  auto paths = state::Paths::at(dir);
  EXPECT_TRUE(paths);
  auto st = state::AppState::create(*paths, {"vennic"}, locked);
  EXPECT_TRUE(st) << st.error();
  return std::move(*st);
}

TEST(LockGate, RefusesAllButTheFourGateCommandsWhileLocked) {
  platform::use_secret_store(platform::make_memory_secret_store());
  const auto authenticator = platform::device_authenticator();
  platform::use_device_authenticator(platform::make_fake_authenticator(platform::FakeAuth::Deny));
  testing::TempDir dir;
  ASSERT_TRUE(security::save_pin("1234"));
  NullApp app;
  Runtime rt(app);
  rt.manage(make_state(dir.path(), security::locked_at_start()));
  ASSERT_TRUE(rt.state()->is_locked());

  Answers answers;
  EXPECT_TRUE(lock_gate(rt, answers.make("startup_route")));
  EXPECT_EQ(answers.of("startup_route"), std::make_pair(false, std::string(kLocked)));

  // The four gate commands reach their handlers and answer what they
  // answer, not the lock text.
  for (const char* name : {"lock_app", "verify_pin", "security_status", "reset_pin_with_system_auth"}) {
    EXPECT_TRUE(lock_gate(rt, answers.make(name))) << name;
  }
  rt.drain();
  EXPECT_EQ(answers.of("lock_app"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(answers.of("verify_pin"),
            std::make_pair(false, std::string("invalid args `pin` for command `verify_pin`: command verify_pin "
                                              "missing required key pin")));
  EXPECT_EQ(answers.of("security_status"), std::make_pair(true, std::string(R"({"pinEnabled":true,"locked":true})")));
  EXPECT_EQ(answers.of("reset_pin_with_system_auth"), std::make_pair(false, std::string(platform::kAuthFailed)));

  EXPECT_TRUE(rt.state()->is_locked());
  rt.state()->set_locked(false);
  EXPECT_TRUE(lock_gate(rt, answers.make("cancel_creator")));
  rt.drain();
  EXPECT_EQ(answers.of("cancel_creator"), std::make_pair(true, std::string("null")));
  platform::use_device_authenticator(authenticator);
}

TEST(Dispatch, AThrowingHandlerAnswersAnErrorAndTheProcessLivesOn) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  CommandTable table;
  table.add("throws_text", command::Mode::Sync, {},
            [](command::Invocation&) -> command::Reply { throw std::runtime_error("disk on fire"); });
  table.add("throws_other", command::Mode::Async, {}, [](command::Invocation&) -> command::Reply { throw 42; });
  table.add("answers_ok", command::Mode::Sync, {}, [](command::Invocation&) -> command::Reply { return "fine"; });
  Runtime rt(app, std::move(table));
  rt.manage(make_state(dir.path(), false));

  Answers answers;
  for (const char* name : {"throws_text", "throws_other", "answers_ok"}) EXPECT_TRUE(lock_gate(rt, answers.make(name)));
  rt.drain();
  EXPECT_EQ(answers.of("throws_text"),
            std::make_pair(false, std::string("command `throws_text` failed: disk on fire")));
  EXPECT_EQ(answers.of("throws_other"), std::make_pair(false, std::string("command `throws_other` failed")));
  EXPECT_EQ(answers.of("answers_ok"), std::make_pair(true, std::string("fine")));
}

// A command reads only the argument keys it was added with, so the keys the
// table describes are the keys its handler reads.
TEST(Dispatch, AHandlerReadingAKeyItWasNotAddedWithAnswersAnError) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  CommandTable table;
  table.add("reads_declared", command::Mode::Sync, {"id", "note"}, [](command::Invocation& in) -> command::Reply {
    VTRY(id, in.text("id"));
    VTRY(note, in.optional_text("note"));
    return id + note.value_or("-");
  });
  table.add("reads_undeclared", command::Mode::Sync, {"id"}, [](command::Invocation& in) -> command::Reply {
    VTRY(id, in.text("id"));
    VTRY(extra, in.optional_text("chatId"));
    return id;
  });
  Runtime rt(app, std::move(table));
  rt.manage(make_state(dir.path(), false));

  Answers answers;
  EXPECT_TRUE(lock_gate(rt, answers.make("reads_declared", Json{{"id", "a"}})));
  EXPECT_TRUE(lock_gate(rt, answers.make("reads_undeclared", Json{{"id", "a"}, {"chatId", "c"}})));
  rt.drain();
  EXPECT_EQ(answers.of("reads_declared"), std::make_pair(true, std::string("a-")));
  EXPECT_EQ(answers.of("reads_undeclared"),
            std::make_pair(false, std::string("invalid args `chatId` for command `reads_undeclared`: the command is "
                                              "not added with this key")));
}

// The stops, the lock and the status question never queue behind the
// command thread: sent while a slow sync command holds it, they answer
// before it does, and the data commands keep their order of arrival.
TEST(Dispatch, StopsAndTheLockAnswerBeforeASlowSyncCommandAheadOfThem) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  CommandTable table;
  register_all_commands(table);
  state::Handover<bool> release;
  table.add("hold_the_thread", command::Mode::Sync, {}, [&release](command::Invocation&) -> command::Reply {
    (void)release.wait();
    return "held";
  });
  table.add("after_the_hold", command::Mode::Sync, {}, [](command::Invocation&) -> command::Reply { return "after"; });
  Runtime rt(app, std::move(table));
  rt.manage(make_state(dir.path(), false));
  // Lets the held command go on every way out, so the runtime can end.
  const struct Release {
    state::Handover<bool>& slot;
    ~Release() { slot.put(true); }
  } on_exit{release};
  const auto creator_run = rt.state()->register_cancel(std::string(state::kCreatorCancelPrefix) + "1");
  const auto reply_run = rt.state()->register_cancel("chat-1");

  Answers answers;
  ASSERT_TRUE(lock_gate(rt, answers.make("hold_the_thread")));
  ASSERT_TRUE(lock_gate(rt, answers.make("after_the_hold")));
  const std::vector<std::pair<const char*, Json>> stops = {
      {"cancel_generation", {{"chatId", "chat-1"}}},
      {"cancel_translate", {{"id", "c1"}}},
      {"cancel_creator", Json::object()},
      {"lock_app", Json::object()},
  };
  // Each is answered before its dispatch returns.
  for (const auto& [name, args] : stops) {
    ASSERT_TRUE(lock_gate(rt, answers.make(name, args)));
    EXPECT_EQ(answers.of(name), std::make_pair(true, std::string("null"))) << name;
  }
  EXPECT_TRUE(reply_run.cancelled());
  EXPECT_TRUE(creator_run.cancelled());
  EXPECT_TRUE(rt.state()->is_locked());
  ASSERT_TRUE(lock_gate(rt, answers.make("security_status")));
  EXPECT_EQ(answers.wait_for("security_status", std::chrono::seconds(30)),
            std::make_pair(true, std::string(R"({"pinEnabled":false,"locked":true})")));
  EXPECT_FALSE(answers.has("hold_the_thread"));

  release.put(true);
  rt.drain();
  EXPECT_EQ(answers.of("hold_the_thread"), std::make_pair(true, std::string("held")));
  EXPECT_EQ(answers.of("after_the_hold"), std::make_pair(true, std::string("after")));
  EXPECT_EQ(answers.order,
            (std::vector<std::string>{"cancel_generation", "cancel_translate", "cancel_creator", "lock_app",
                                      "security_status", "hold_the_thread", "after_the_hold"}));
}

// Regression: destroying the runtime while async imports were queued
// destroyed the blocking pool they post into first, and crashed.
TEST(RuntimeTeardown, QueuedImportsAreAllAnsweredWhenTheRuntimeGoes) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  const state::AppState st = make_state(dir.path(), false);
  const Json args = {{"paths", Json::array({dir.path() + "/missing.png"})}};
  for (int round = 0; round < 100; ++round) {
    Answers answers;
    {
      Runtime rt(app);
      rt.manage(st);
      for (int i = 0; i < 300; ++i) ASSERT_TRUE(lock_gate(rt, answers.make("import_cards", args)));
    }
    ASSERT_EQ(answers.count, 300u) << "round " << round;
  }
}

// Regression: the pools were reset one by one, so a job that ran while its
// pool went reached that pool through the runtime's null pointer (a reply
// posts its memory refresh to its own pool). Every queued job, and every
// job it posts to its own pool or to a later one, runs before the runtime
// is gone: here chains of jobs, each posting the next through the runtime,
// are still going when the runtime is destroyed.
TEST(RuntimeTeardown, JobsPostingToTheirOwnPoolRunToTheEndWhileTheRuntimeGoes) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  const state::AppState st = make_state(dir.path(), false);
  constexpr int kCalls = 100;
  constexpr int kHops = 200;
  Runtime* runtime = nullptr;
  std::atomic<int> jobs{0};
  std::function<void(int)> hop = [&](int left) {
    ++jobs;
    if (left > 0) runtime->async_pool().post([&hop, left] { hop(left - 1); });
  };
  CommandTable table;
  table.add("posts_to_own_pool", command::Mode::Async, {}, [&hop](command::Invocation&) -> command::Reply {
    hop(kHops);
    return nullptr;
  });
  table.add("posts_to_later_pools", command::Mode::Sync, {}, [&jobs](command::Invocation& in) -> command::Reply {
    in.async_pool().post([&jobs, &blocking = in.blocking_pool()] { blocking.post([&jobs] { ++jobs; }); });
    return nullptr;
  });
  for (int round = 0; round < 20; ++round) {
    Answers answers;
    jobs = 0;
    {
      Runtime rt(app, table);
      runtime = &rt;
      rt.manage(st);
      for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(lock_gate(rt, answers.make("posts_to_own_pool")));
        ASSERT_TRUE(lock_gate(rt, answers.make("posts_to_later_pools")));
      }
    }
    ASSERT_EQ(answers.count, 2u * kCalls) << "round " << round;
    ASSERT_EQ(jobs.load(), kCalls * (kHops + 1) + kCalls) << "round " << round;
  }
}

TEST(RuntimeDrain, WaitsForWorkQueuedByWorkThatIsItselfQueued) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  Runtime rt(app, CommandTable{});
  rt.manage(make_state(dir.path(), false));
  // A chain hopping between the pools more often than any fixed number of
  // rounds would follow.
  std::atomic<int> hops{0};
  std::function<void(int)> hop = [&](int left) {
    ++hops;
    if (left == 0) return;
    auto& next = left % 3 == 0 ? rt.command_thread() : left % 3 == 1 ? rt.async_pool() : rt.blocking_pool();
    next.post([&hop, left] { hop(left - 1); });
  };
  rt.blocking_pool().post([&hop] { hop(20); });
  rt.drain();
  EXPECT_EQ(hops.load(), 21);
}

}  // namespace
}  // namespace vennic::app
