/*
 * Exercises the shared state: the cancellation registry, the memory-job set and the resolving of
 * data paths. Tests that need a whole `AppState` build one with `make_state` on a temporary
 * directory of their own, then act through a second copy to prove that copies share the registry
 * and the job set. The token test needs no state, just a thread. The path test works through
 * process-wide environment variables, so it must not overlap with other code that reads them.
 */
#include "state/app_state.h"

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "invoke.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"

namespace vennic::state {
namespace {

// The expectations are EXPECT, not ASSERT, because ASSERT returns without a value and this helper
// must return a state.
AppState make_state(const std::string& dir) {
  platform::use_secret_store(platform::make_memory_secret_store());
  auto paths = Paths::at(dir);
  EXPECT_TRUE(paths);
  auto st = AppState::create(*paths, {"vennic"}, security::locked_at_start());
  EXPECT_TRUE(st) << st.error();
  return std::move(*st);
}

TEST(CancelRegistry, ReplaceCancelAndClearByOwner) {
  testing::TempDir dir;
  AppState st = make_state(dir.path());
  AppState copy = st;  // shares the registry

  auto first = st.register_cancel("chat");
  auto second = copy.register_cancel("chat");
  st.cancel("chat");
  EXPECT_FALSE(first.cancelled());
  EXPECT_TRUE(second.cancelled());
  st.cancel("never-registered");

  // The first run ending must not unregister the second run's token.
  auto third = st.register_cancel("chat");
  // The key now holds `third`, so clearing with `second` must leave the entry alone; the next
  // cancel can reach `third` only if it did.
  st.clear_cancel("chat", second);
  st.cancel("chat");
  EXPECT_TRUE(third.cancelled());
  st.clear_cancel("chat", third);
  auto fourth = st.register_cancel("other");
  st.cancel("chat");  // nothing registered under it any more
  EXPECT_FALSE(fourth.cancelled());
}

TEST(CancelToken, SleepWakesAtOnceWhenCancelled) {
  CancelToken t;
  // The thread captures a copy of `t`, so the wake-up also proves that copies share one cancelled
  // state.
  std::thread canceller([t]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  // True means cancelled. The sleep would last 30 seconds; the 5-second bound leaves a slow
  // machine ample room after the 20 ms cancel.
  EXPECT_TRUE(t.sleep_for(std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  canceller.join();
  CancelToken idle;
  EXPECT_FALSE(idle.sleep_for(std::chrono::milliseconds(1)));
}

TEST(MemoryJobs, AtMostOnePerChat) {
  testing::TempDir dir;
  AppState st = make_state(dir.path());
  AppState copy = st;
  EXPECT_TRUE(st.begin_memory_job("c"));
  EXPECT_FALSE(copy.begin_memory_job("c"));
  EXPECT_TRUE(st.begin_memory_job("d"));
  // Ending through the copy frees "c" for both, so the next begin succeeds.
  copy.end_memory_job("c");
  EXPECT_TRUE(st.begin_memory_job("c"));
}

TEST(Paths, DataDirectoryFromTheEnvironment) {
  testing::TempDir dir;
  const std::string home = dir.path() + "/xdg";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  struct Case {
    const char* env;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {nullptr, home + "/com.vennic.desktop"},
      {"   ", home + "/com.vennic.desktop"},
      {"", home + "/com.vennic.desktop"},
      {"/tmp/\xff", home + "/com.vennic.desktop"},  // not valid text: counts as unset
  };
  for (const auto& c : cases) {
    if (c.env)
      setenv("VENNIC_DATA_DIR", c.env, 1);
    else
      unsetenv("VENNIC_DATA_DIR");
    auto p = Paths::init();
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->data_dir, c.expected);
  }
  // Surrounding blanks are kept: the value is used exactly as set.
  const std::string padded = " " + dir.path() + "/d ";
  setenv("VENNIC_DATA_DIR", padded.c_str(), 1);
  auto p = Paths::init();
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->data_dir, padded);
  EXPECT_EQ(p->db_path, padded + "/vennic.sqlite3");
  EXPECT_TRUE(std::filesystem::is_directory(padded + "/avatars"));
  unsetenv("VENNIC_DATA_DIR");

  // A file where the folder should be.
  const std::string blocked = dir.path() + "/file";
  { std::ofstream(blocked) << "x"; }
  // The parent is a regular file, so creating the folder fails and must come back as an error
  // value.
  auto bad = Paths::at(blocked + "/sub");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Не удалось создать папку данных: ")) << bad.error();
}

}  // namespace
}  // namespace vennic::state
