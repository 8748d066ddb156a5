#include "platform/system.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "invoke.h"

namespace vennic::platform {
namespace {

TEST(GpuRenderNode, OnlyARenderNodeCounts) {
  testing::TempDir dir;
  const std::filesystem::path dri = dir.path();
  // A display controller without a render node (a virtual screen, a
  // server's display chip) and the symlink folders: drawing is in software.
  std::filesystem::create_directories(dri / "by-path");
  std::ofstream(dri / "card0").put('x');
  EXPECT_FALSE(has_gpu_render_node(dri));
  std::ofstream(dri / "renderD128").put('x');
  EXPECT_TRUE(has_gpu_render_node(dri));
  EXPECT_FALSE(has_gpu_render_node(dri / "missing"));
}

// The engine's variables reach this process (and so the engine's own
// processes) but not the programs started for the user; a variable the
// user set keeps their value and goes on to those programs as before.
TEST(EngineVariables, SetForTheEngineOnlyAndNeverOverTheUsers) {
  constexpr const char* kOwn = "VENNIC_TEST_ENGINE_OWN";
  constexpr const char* kUsers = "VENNIC_TEST_ENGINE_USERS";
  unsetenv(kOwn);
  setenv(kUsers, "theirs", 1);
  set_engine_variable(kOwn, "1");
  set_engine_variable(kUsers, "1");
  ASSERT_NE(std::getenv(kOwn), nullptr);
  EXPECT_STREQ(std::getenv(kOwn), "1");
  EXPECT_STREQ(std::getenv(kUsers), "theirs");

  const auto env = environment_for_programs();
  const auto has = [&](const std::string& entry) { return std::find(env.begin(), env.end(), entry) != env.end(); };
  EXPECT_FALSE(std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(kOwn); }));
  EXPECT_TRUE(has(std::string(kUsers) + "=theirs"));
  EXPECT_TRUE(has(std::string("PATH=") + std::getenv("PATH")));
  unsetenv(kOwn);
  unsetenv(kUsers);
}

}  // namespace
}  // namespace vennic::platform
