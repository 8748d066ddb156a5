#include "app/dispatch.h"

#include <mutex>

#include <gtest/gtest.h>

#include "invoke.h"
#include "models/records.h"
#include "platform/secret_store.h"

namespace vennic::app {
namespace {

class NullApp final : public AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

template <class T>
std::string err_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

struct Fixture {
  NullApp app;
  Runtime rt{app};
  Call call;
  Invocation in(const std::string& name, const char* args) {
    call.name = name;
    call.args = Json::parse(args);
    return Invocation(rt, call);
  }
};

TEST(ArgumentReaders, ErrorTextsNameTheKeyCommandAndReason) {
  Fixture f;
  const std::string pre = "invalid args `k` for command `cmd_name`: ";
  struct Case {
    const char* args;
    std::function<std::string(Invocation&)> read;
    std::string error;  // empty: reads fine
  } cases[] = {
      {R"({})", [](Invocation& in) { return err_of(in.text("k")); },
       pre + "command cmd_name missing required key k"},
      {R"({"k":null})", [](Invocation& in) { return err_of(in.text("k")); },
       pre + "invalid type: null, expected a string"},
      {R"({"k":null})", [](Invocation& in) { return err_of(in.optional_text("k")); }, ""},
      {R"({})", [](Invocation& in) { return err_of(in.optional_integer("k")); }, ""},
      {R"({"k":2.5})", [](Invocation& in) { return err_of(in.optional_integer("k")); },
       pre + "invalid type: floating point `2.5`, expected i64"},
      {R"({"k":"2"})", [](Invocation& in) { return err_of(in.integer("k")); },
       pre + "invalid type: string \"2\", expected i64"},
      {R"({"k":18446744073709551615})", [](Invocation& in) { return err_of(in.integer("k")); },
       pre + "invalid value: integer `18446744073709551615`, expected i64"},
      {R"({"k":1})", [](Invocation& in) { return err_of(in.boolean("k")); },
       pre + "invalid type: integer `1`, expected a boolean"},
      {R"({"k":["a",1]})", [](Invocation& in) { return err_of(in.text_list("k")); },
       pre + "invalid type: integer `1`, expected a string"},
      {R"({"k":"a"})", [](Invocation& in) { return err_of(in.text_list("k")); },
       pre + "invalid type: string \"a\", expected a sequence"},
      {R"({"k":{"__channel":3}})", [](Invocation& in) { return err_of(in.channel("k")); }, ""},
      {R"({"k":{"maxTokens":-1}})",
       [](Invocation& in) { return err_of(in.record<models::ChatSettings>("k", models::read_chat_settings)); },
       pre + "invalid value: integer `-1`, expected u32"},
      {R"({"k":null})",
       [](Invocation& in) { return err_of(in.record<models::ChatSettings>("k", models::read_chat_settings)); },
       pre + "invalid type: null, expected struct ChatSettings"},
      {R"({})",
       [](Invocation& in) { return err_of(in.record<models::ChatSettings>("k", models::read_chat_settings)); },
       pre + "command cmd_name missing required key k"},
  };
  for (auto& c : cases) {
    auto in = f.in("cmd_name", c.args);
    EXPECT_EQ(c.read(in), c.error) << c.args;
  }
  auto in = f.in("cmd_name", R"({"k":-9223372036854775808,"t":"x","b":false,"l":[]})");
  EXPECT_EQ(*in.integer("k"), INT64_MIN);
  EXPECT_EQ(*in.text("t"), "x");
  EXPECT_FALSE(*in.boolean("b"));
  EXPECT_TRUE(in.text_list("l")->empty());
}

TEST(LockGate, RefusesAllButTheFourGateCommandsWhileLocked) {
  platform::use_secret_store(platform::make_memory_secret_store());
  testing::TempDir dir;
  NullApp app;
  Runtime rt(app);
  auto paths = state::Paths::at(dir.path());
  ASSERT_TRUE(paths);
  auto st = state::AppState::create(*paths, {"vennic"});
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
