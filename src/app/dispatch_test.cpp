#include "app/dispatch.h"

#include <mutex>

#include <gtest/gtest.h>

#include "invoke.h"
#include "models/records.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"

namespace vennic::app {
namespace {

class NullApp final : public AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

TEST(LockGate, RefusesAllButTheFourGateCommandsWhileLocked) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  Runtime rt(app);
  auto paths = state::Paths::at(dir.path());
  ASSERT_TRUE(paths);
  auto st = state::AppState::create(*paths, {"vennic"}, security::locked_at_start());
  ASSERT_TRUE(st) << st.error();
  rt.manage(std::move(*st));
  rt.state()->set_locked(true);

  // Sync and async answers arrive from different threads.
  std::mutex answered_mutex;
  std::vector<std::pair<bool, std::string>> answered;
  auto make = [&](std::string name) {
    Call c;
    c.name = std::move(name);
    c.args = Json::object();
    c.answer = [&](bool ok, const OrderedJson& v) {
      std::lock_guard lock(answered_mutex);
      answered.emplace_back(ok, v.is_string() ? v.get<std::string>() : v.dump());
    };
    return c;
  };
  EXPECT_TRUE(lock_gate(rt, make("startup_route")));
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0], std::make_pair(false, std::string(kLockedText)));
  // A gate command is handed to the dispatcher (which, without its handler
  // registered here, leaves it unanswered for the shell to reject).
  for (const char* name : {"lock_app", "verify_pin", "security_status", "reset_pin_with_system_auth"}) {
    const bool handled = lock_gate(rt, make(name));
    EXPECT_EQ(handled, rt.commands().find(name) != nullptr) << name;
  }
  rt.drain();
  rt.state()->set_locked(false);
  Call ok = make("cancel_creator");
  ok.answer = [&](bool good, const OrderedJson& v) {
    std::lock_guard lock(answered_mutex);
    answered.emplace_back(good, v.dump());
  };
  EXPECT_TRUE(lock_gate(rt, std::move(ok)));
  rt.drain();
  EXPECT_EQ(answered.back(), std::make_pair(true, std::string("null")));
}

}  // namespace
}  // namespace vennic::app
