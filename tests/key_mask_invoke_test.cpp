// The API key never shows in a text that leaves the back end, against a
// service that echoes the request's Authorization header (or the bare key)
// in its error bodies: the key test, the model list, a reply and a
// suggestion, through the real gate and dispatcher; nor in a reply whose
// own text echoes it, on the channel or in the database file.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fake_model_service.h"
#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;
using test::ScriptedReply;

constexpr const char* kStoredKey = "sk-nano-0123456789abcdef";
constexpr const char* kTypedKey = "sk-typed-9876543210";

std::string error_body(const std::string& message) { return json({{"error", {{"message", message}}}}).dump(); }

TEST(KeyMask, EchoedKeysAreMaskedInEveryErrorText) {
  TempDir dir;
  ASSERT_EQ(run_invoke(dir.path(), {}, {"--memory-secrets"}).exit_code, 0);  // creates the schema
  ASSERT_TRUE(seed_one_chat(dir.path() + "/vennic.sqlite3"));

  test::FakeModelService svc;
  // Whole requests and the model list: a refusal quoting the header.
  const auto echo_header = [](const test::RecordedRequest& req) {
    return ScriptedReply::body(401, error_body("invalid key: " + req.header("Authorization").value_or("")));
  };
  svc.on_models(echo_header);
  svc.on_completion([&](const test::RecordedRequest& req) {
    if (!req.has_header("Accept")) return echo_header(req);
    // Replies: the bare key, once in a refusal and once in an error object
    // inside a stream begun with 200.
    const std::string bare = req.header("Authorization").value_or("").substr(7);
    if (req.body.find("second") == std::string::npos)
      return ScriptedReply::body(403, R"({"message":"key )" + bare + R"( may not use this model"})");
    return ScriptedReply::sse({json({{"error", {{"message", "quota of " + bare + " used up"}}}}).dump()});
  });

  const json channel = {{"__channel", 1}};
  auto r = run_invoke(
      dir.path(),
      {call("save_settings",
            {{"settings", {{"baseUrl", svc.base_url()}, {"chatModel", "m"}, {"translationModel", "m"}}}}),
       call("test_api_key"), call("test_api_key", {{"key", std::string("  ") + kTypedKey}}), call("list_models"),
       call("send_message", {{"chatId", "c1"}, {"text", "first"}, {"onEvent", channel}}),
       call("send_message", {{"chatId", "c1"}, {"text", "second"}, {"onEvent", channel}}),
       call("suggest_replies", {{"chatId", "c1"}, {"category", "normal"}})},
      {"--memory-secret", std::string("nano-gpt=") + kStoredKey});
  ASSERT_EQ(r.exit_code, 0) << r.raw;

  const auto a = answers(r);
  ASSERT_EQ(a.size(), 7u) << r.raw;
  EXPECT_EQ(a[1], json({{"err", "Неверный API-ключ nano-gpt (HTTP 401): invalid key: Bearer …cdef"}}));
  EXPECT_EQ(a[2], json({{"err", "Неверный API-ключ nano-gpt (HTTP 401): invalid key: Bearer …3210"}}));
  EXPECT_EQ(a[3], json({{"err", "Неверный API-ключ nano-gpt (HTTP 401): invalid key: Bearer …cdef"}}));
  EXPECT_EQ(a[6], json({{"err", "Неверный API-ключ nano-gpt (HTTP 401): invalid key: Bearer …cdef"}}));
  std::vector<std::string> errors;
  for (const auto& l : r.lines)
    if (l.is_object() && l.contains("channel") && l["message"]["type"] == "error")
      errors.push_back(l["message"]["message"]);
  EXPECT_EQ(errors, (std::vector<std::string>{"Доступ к модели запрещён (HTTP 403): key …cdef may not use this model",
                                              "Ошибка nano-gpt: quota of …cdef used up"}))
      << r.raw;
  EXPECT_EQ(r.raw.find(kStoredKey), std::string::npos) << r.raw;
  EXPECT_EQ(r.raw.find(kTypedKey), std::string::npos) << r.raw;
  EXPECT_EQ(svc.request_count(), 6u);
}

// Every byte of the database's files (the main file, and a journal or WAL
// when one is left).
std::string database_bytes(const std::string& dir) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.path().filename().string().starts_with("vennic.sqlite3")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

TEST(KeyMask, AReplyEchoingTheKeyLeavesNoCopyInTheDatabaseFile) {
  TempDir dir;
  ASSERT_EQ(run_invoke(dir.path(), {}, {"--memory-secrets"}).exit_code, 0);
  ASSERT_TRUE(seed_one_chat(dir.path() + "/vennic.sqlite3"));

  test::FakeModelService svc;
  const std::string key = kStoredKey;
  const std::size_t half = key.size() / 2;
  // The key whole in one piece, then split between two pieces, then its
  // first half at the very end of the reply.
  svc.push_completion(ScriptedReply::sse({ScriptedReply::delta_event("ключ: " + key + "; "),
                                          ScriptedReply::delta_event("снова " + key.substr(0, half)),
                                          ScriptedReply::delta_event(key.substr(half) + " и "),
                                          ScriptedReply::delta_event(key.substr(0, half + 2)), "[DONE]"}));
  const json channel = {{"__channel", 1}};
  auto r = run_invoke(dir.path(),
                      {call("save_settings", {{"settings", {{"baseUrl", svc.base_url()}, {"chatModel", "m"}}}}),
                       call("send_message", {{"chatId", "c1"}, {"text", "echo"}, {"onEvent", channel}}),
                       call("get_chat", {{"id", "c1"}})},
                      {"--memory-secret", std::string("nano-gpt=") + kStoredKey, "--delta-interval-ms", "0"});
  ASSERT_EQ(r.exit_code, 0) << r.raw;
  const auto a = answers(r);
  ASSERT_EQ(a.size(), 3u) << r.raw;
  EXPECT_EQ(a[2]["ok"]["messages"].back()["content"], "ключ: …cdef; снова …cdef и …");
  EXPECT_EQ(r.raw.find(key.substr(0, half)), std::string::npos) << r.raw;

  const std::string bytes = database_bytes(dir.path());
  ASSERT_NE(bytes.find("снова"), std::string::npos) << "the reply is stored";
  EXPECT_EQ(bytes.find(key.substr(0, half)), std::string::npos) << "a copy of the key is in the database file";
}

}  // namespace
}  // namespace vennic::testing
