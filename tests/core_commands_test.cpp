// Black-box tests of the command door: start-up route, link opening, the
// lock gate and names that are no command.
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

// The last of two equal flags wins, a flag without a value is ignored, and upper and lower case
// differ. The word after a flag is its value even if it looks like a flag: "--chat --character x"
// gives the chat "--character".
TEST(CoreCommands, StartupRouteFromTheCommandLine) {
  struct Case {
    std::vector<std::string> app_args;
    json expected;
  } cases[] = {
      {{}, json::parse(R"({"characterId":null,"chatId":null})")},
      {{"--chat", "a", "--chat", "b"}, json::parse(R"({"characterId":null,"chatId":"b"})")},
      {{"--character"}, json::parse(R"({"characterId":null,"chatId":null})")},
      {{"--Chat", "x"}, json::parse(R"({"characterId":null,"chatId":null})")},
      {{"--chat", "--character", "x"}, json::parse(R"({"characterId":null,"chatId":"--character"})")},
      {{"--character", "c1", "--chat", "h1"}, json::parse(R"({"characterId":"c1","chatId":"h1"})")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The arguments after "--" are meant for the app, those before it for the runner.
    std::vector<std::string> extra = {"--memory-secrets", "--"};
    extra.insert(extra.end(), c.app_args.begin(), c.app_args.end());
    auto r = run_invoke(dir.path(), {call("startup_route")}, extra);
    auto a = answers(r);
    ASSERT_EQ(a.size(), 1u) << r.raw;
    // This comparison does not see the order of keys, so the raw text is searched as well.
    EXPECT_EQ(a[0], json({{"ok", c.expected}})) << r.raw;
    // Key order is part of the form.
    EXPECT_NE(r.raw.find("{\"ok\":{\"characterId\":"), std::string::npos) << r.raw;
  }
}

TEST(CoreCommands, OpenExternalAcceptsOnlyHttpLinksAndPassesOneArgument) {
  TempDir dir;
  TempDir bin;
  const std::string log = bin.path() + "/calls.log";
  const std::string stub = bin.path() + "/xdg-open";
  {
    // The block closes the stream, so the whole script is in the file before it can be run.
    std::ofstream f(stub);
    // The script logs the number of arguments and the first one, so a link split at its space
    // would show as a count above 1.
    f << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log << "'\n";
  }
  // Without the execute bit the search through PATH would pass over the stub and could reach a
  // real xdg-open.
  chmod(stub.c_str(), 0755);
  // The stub's directory stands first, so its xdg-open is found before any other.
  const std::string path = bin.path() + ":" + std::getenv("PATH");
  auto r = run_invoke(
      dir.path(),
      {call("open_external", {{"url", "  https://example.org/a b;rm -rf x  "}}),
       call("open_external", {{"url", "HTTPS://example.org"}}), call("open_external", {{"url", "mailto:a@b.c"}}),
       call("open_external", {{"url", ""}}), call("open_external", {{"url", "http://"}}),
       call("open_external", {{"url", 5}}), call("open_external")},
      {"--memory-secrets"}, {{"PATH", path}});
  auto a = answers(r);
  ASSERT_EQ(a.size(), 7u) << r.raw;
  EXPECT_EQ(a[0], json({{"ok", nullptr}}));
  // A scheme in capitals, a mail link and an empty string are all refused with the same text.
  for (int i : {1, 2, 3}) EXPECT_EQ(a[i], json({{"err", "Разрешены только http(s)-ссылки"}})) << i;
  EXPECT_EQ(a[4], json({{"ok", nullptr}}));
  EXPECT_EQ(a[5], json({{"err",
                         "invalid args `url` for command `open_external`: invalid type: integer `5`, "
                         "expected a string"}}));
  EXPECT_EQ(a[6], json({{"err",
                         "invalid args `url` for command `open_external`: command open_external missing "
                         "required key url"}}));
  // The stubs run detached, so they may finish late and in either order.
  std::vector<std::string> calls;
  // At most 200 rounds of 50 ms, so about 10 seconds, ending as soon as two lines have arrived.
  for (int i = 0; i < 200 && calls.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream f(log);
    // Each round reads the log from its start, so the lines of the round before have to go.
    calls.clear();
    for (std::string line; std::getline(f, line);) calls.push_back(line);
  }
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"1|http://", "1|https://example.org/a b;rm -rf x"}));
}

TEST(CoreCommands, UnknownNamesAreNotCommands) {
  TempDir dir;
  auto r = run_invoke(dir.path(),
                      {call("Startup_route"), call("startup_route "), call("nope"), call("x"),
                       call("a_name_that_is_far_too_long_to_be_any_command")},
                      {"--memory-secrets"});
  auto a = answers(r);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0], json({{"err", "Command Startup_route not found"}}));
  // The name is matched and quoted exactly as sent, so its trailing space makes the double space
  // in this text.
  EXPECT_EQ(a[1], json({{"err", "Command startup_route  not found"}}));
  EXPECT_EQ(a[2], json({{"err", "Command nope not found"}}));
}

TEST(CoreCommands, ArgumentErrorsReachThePageBeforeAnyHandlerRuns) {
  TempDir dir;
  // A well-formed channel, so that it can't be the argument that is refused.
  const json channel = {{"__channel", 1}};
  // The ids "c" and "x" exist nowhere in the fresh directory, so an error about an argument also
  // shows that no lookup came before it.
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      // An async command refused for its arguments starts no stream.
      {call("send_message", {{"chatId", "c"}, {"onEvent", channel}}),
       "invalid args `text` for command `send_message`: command send_message missing required key text"},
      // Only the first failing argument, in the table's order.
      {call("send_message", {{"text", 1}, {"onEvent", channel}}),
       "invalid args `chatId` for command `send_message`: command send_message missing required key chatId"},
      {call("export_character", {{"id", "x"}, {"lang", 3}}),
       "invalid args `lang` for command `export_character`: invalid type: integer `3`, expected a string"},
      // A null record is a value of the wrong type, not a missing key.
      {call("update_chat_settings", {{"chatId", "c"}, {"settings", nullptr}}),
       "invalid args `settings` for command `update_chat_settings`: invalid type: null, expected struct "
       "ChatSettings"},
      {call("update_chat_settings", {{"chatId", "c"}, {"settings", {{"maxTokens", 1e20}}}}),
       "invalid args `settings` for command `update_chat_settings`: invalid type: floating point "
       "`100000000000000000000.0`, expected u32"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  auto r = run_invoke(dir.path(), lines, {"--memory-secrets"});
  // Events would be lines of their own here, so an equal count rules them out. It also guards the
  // indexing below.
  ASSERT_EQ(r.lines.size(), std::size(cases)) << r.raw;  // answers only: no channel message
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.lines[i], json({{"err", cases[i].error}})) << i;
}

TEST(CoreCommands, LockedWhenTheSecretStoreCannotBeRead) {
  // No session bus: the Secret Service cannot be reached, which must lock
  // the app (fail closed) rather than open it.
  TempDir dir;
  // The in-memory secret store is not asked for here, unlike in the other tests, and the bus
  // address points to a socket that does not exist.
  auto r = run_invoke(
      dir.path(),
      {call("startup_route"), call("open_external", {{"url", "https://x"}}), call("cancel_creator"), call("nope")}, {},
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  auto a = answers(r);
  ASSERT_EQ(a.size(), 4u) << r.raw;
  // The gate answers before any name lookup, so even a non-command gets
  // the lock text.
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(a[i], json({{"err", "Приложение заблокировано. Введите PIN."}})) << i;
}

TEST(CoreCommands, FreshDataDirectoryGetsTheDatabaseAndAvatars) {
  TempDir dir;
  // Two levels are missing, so start-up has to create the parent directory too.
  const std::string data = dir.path() + "/deep/er";
  auto r = run_invoke(data, {call("startup_route")}, {"--memory-secrets"});
  ASSERT_EQ(r.exit_code, 0) << r.raw;
  EXPECT_TRUE(std::filesystem::is_directory(data + "/avatars"));
  EXPECT_TRUE(std::filesystem::exists(data + "/vennic.sqlite3"));
  // The second run finds the directory and the database in place and has to accept them.
  auto again = run_invoke(data, {call("startup_route")}, {"--memory-secrets"});
  EXPECT_EQ(again.exit_code, 0) << again.raw;
}

}  // namespace
}  // namespace vennic::testing
