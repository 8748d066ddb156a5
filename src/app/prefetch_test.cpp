// Answers built ahead at start-up: handed to the first call only while a
// build of its own would give the same answer.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "app/startup.h"
#include "app_session.h"
#include "card_fixtures.h"
#include "invoke.h"
#include "platform/secret_store.h"

namespace vennic::app {
namespace {

class NullApp final : public AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

class NoWindow final : public MainWindow {
 public:
  bool restore(const std::string&) override { return true; }
  void attach_geometry_saver(const std::string&) override {}
  void center() override {}
  void show_and_focus() override {}
};

// One call through the lock gate, waited for: {ok, the answer's JSON text}.
std::pair<bool, std::string> ask(Runtime& rt, const std::string& name, Json args = Json::object(),
                                 bool through_gate = true) {
  auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto got = answer->get_future();
  Call call;
  call.name = name;
  call.args = std::move(args);
  call.answer = [answer](bool ok, std::string text) { answer->set_value({ok, std::move(text)}); };
  EXPECT_TRUE(through_gate ? lock_gate(rt, std::move(call)) : dispatch_command(rt, std::move(call))) << name;
  return got.get();
}

// A runtime over a real database file whose one command, `count_probe`,
// answers the probe table's row count and which build of it this is.
struct ProbeApp {
  testing::TempDir dir;
  NullApp app;
  std::atomic<int> builds{0};
  // When set, a build waits for it after announcing that it began.
  std::shared_future<void> hold;
  std::promise<void> began;
  std::optional<Runtime> rt;

  ProbeApp() {
    platform::use_secret_store(platform::make_memory_secret_store());
    CommandTable table;
    table.add("count_probe", command::Mode::Sync, {}, [this](command::Invocation& in) -> command::Reply {
      const int build = ++builds;
      if (hold.valid()) {
        began.set_value();
        hold.wait();
      }
      VTRY(conn, db::open(in.state().data_paths.db_path));
      VTRY(q, conn.prepare("SELECT count(*) FROM probe"));
      VTRY(row, q.step());
      (void)row;
      return command::Answer::written(fmt::format(R"({{"rows":{},"build":{}}})", q.integer(0), build));
    });
    rt.emplace(app, std::move(table));
    auto paths = state::Paths::at(dir.path());
    auto st = state::AppState::create(*paths, {"vennic"}, false);
    EXPECT_TRUE(st) << st.error();
    rt->manage(std::move(*st));
    EXPECT_TRUE(write("CREATE TABLE probe(x)"));
  }
  ~ProbeApp() { rt.reset(); }

  // A commit of a connection of its own, as any other operation makes one.
  bool write(const std::string& sql) {
    auto conn = db::open(rt->state()->data_paths.db_path);
    return conn && conn->exec(sql).has_value();
  }
  void prefetch() {
    static constexpr std::array<std::string_view, 2> kNames = {"count_probe", "no_such_command"};
    start_prefetch(*rt, kNames);
  }
};

TEST(Prefetch, TheFirstCallTakesTheAnswerBuiltAheadOnlyWhileNothingChangedItAndOnlyOnce) {
  // What comes between the build ahead and the first call, and what the
  // first call must answer.
  struct Case {
    const char* what;
    std::function<void(ProbeApp&)> between;
    Json args;
    bool through_gate;
    std::string first;
  } cases[] = {
      {"nothing", [](ProbeApp&) {}, Json::object(), true, R"({"rows":0,"build":1})"},
      {"a write", [](ProbeApp& p) { ASSERT_TRUE(p.write("INSERT INTO probe VALUES (1)")); }, Json::object(), true,
       R"({"rows":1,"build":2})"},
      {"other arguments", [](ProbeApp&) {}, Json{{"x", 1}}, true, R"({"rows":0,"build":2})"},
      // The gate refuses a locked app's calls; past the gate a locked app is
      // still never handed what was built.
      {"the lock, past the gate", [](ProbeApp& p) { p.rt->state()->set_locked(true); }, Json::object(), false,
       R"({"rows":0,"build":2})"},
  };
  for (auto& c : cases) {
    ProbeApp p;
    p.prefetch();
    p.rt->drain();
    ASSERT_EQ(p.builds, 1) << c.what;
    c.between(p);
    EXPECT_EQ(ask(*p.rt, "count_probe", c.args, c.through_gate), std::make_pair(true, c.first)) << c.what;
    // Taken once: a later call builds anew, and sees a later write.
    ASSERT_TRUE(p.write("INSERT INTO probe VALUES (2)"));
    const auto next = ask(*p.rt, "count_probe", c.args, c.through_gate);
    EXPECT_TRUE(next.first) << c.what;
    EXPECT_NE(next.second.find(fmt::format(R"("build":{})", p.builds.load())), std::string::npos) << c.what;
    EXPECT_NE(next.second, c.first) << c.what;
  }
}

TEST(Prefetch, ALockedAppRefusesTheCallThatWasBuiltAhead) {
  ProbeApp p;
  p.prefetch();
  p.rt->drain();
  p.rt->state()->set_locked(true);
  EXPECT_EQ(ask(*p.rt, "count_probe"), std::make_pair(false, json::dump(OrderedJson(std::string(kLocked)))));
}

TEST(Prefetch, ACallThatArrivesDuringTheBuildWaitsForItInsteadOfBuildingAgain) {
  ProbeApp p;
  std::promise<void> release;
  p.hold = release.get_future().share();
  auto began = p.began.get_future();
  p.prefetch();
  began.wait();
  auto answered = std::async(std::launch::async, [&] { return ask(*p.rt, "count_probe"); });
  release.set_value();
  EXPECT_EQ(answered.get(), std::make_pair(true, std::string(R"({"rows":0,"build":1})")));
  EXPECT_EQ(p.builds, 1);
}

// The real first-load lists, built ahead by setup when there is a window:
// the same bytes as a build of the call's own.
TEST(Prefetch, SetupWithAWindowBuildsTheFirstLoadListsAheadByteForByte) {
  testing::TempDir dir;
  std::string id;  // the character with the chat
  {
    testing::AppSession session(dir.path());
    testing::TempDir files;
    std::vector<std::string> paths;
    for (const char* name : {"Mira", "Ося"}) {
      paths.push_back(files.path() + "/" + name + ".png");
      testing::write_bytes(paths.back(), testing::card_png(testing::v2_card(name, {"tag"})));
    }
    const auto imported = session.call("import_cards", {{"paths", paths}});
    ASSERT_TRUE(imported.ok) << imported.value.dump();
    const auto list = session.call("list_characters");
    ASSERT_TRUE(list.ok && list.value.size() == 2) << list.value.dump();
    id = list.value[0]["id"].get<std::string>();
    ASSERT_TRUE(session.call("create_chat", {{"characterId", id}}).ok);
  }
  setenv("VENNIC_DATA_DIR", dir.path().c_str(), 1);
  for (const bool window : {true, false}) {
    NullApp app;
    Runtime rt(app);
    NoWindow shown;
    ASSERT_TRUE(setup_app(rt, {"vennic"}, window ? &shown : nullptr));
    rt.drain();
    for (const auto name : kFirstLoadCommands) {
      const auto ahead = rt.prefetched().take(name, true, false);
      ASSERT_EQ(ahead.has_value(), window) << name;
      const auto own = ask(rt, std::string(name));
      ASSERT_TRUE(own.first) << own.second;
      if (ahead) EXPECT_EQ(*ahead, own.second) << name;
    }
  }
  // A rename between the build ahead and the first call: both lists answer it.
  NullApp app;
  Runtime rt(app);
  NoWindow shown;
  ASSERT_TRUE(setup_app(rt, {"vennic"}, &shown));
  rt.drain();
  ASSERT_TRUE(ask(rt, "rename_character", {{"id", id}, {"name", "Новое имя"}}).first);
  const auto characters = Json::parse(ask(rt, "list_characters").second);
  const auto chats = Json::parse(ask(rt, "list_chats").second);
  ASSERT_EQ(characters[0]["id"], id);
  EXPECT_EQ(characters[0]["name"], "Новое имя");
  EXPECT_EQ(chats[0]["characterName"], "Новое имя");
  unsetenv("VENNIC_DATA_DIR");
}

}  // namespace
}  // namespace vennic::app
