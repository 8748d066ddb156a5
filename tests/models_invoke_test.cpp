// list_models and test_api_key through the real gate and dispatcher,
// against the fake model service.
#include <gtest/gtest.h>

#include "fake_model_service.h"
#include "invoke.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;
using test::FakeModelService;
using test::run_invoke;
using test::ScriptedReply;

// Makes the save_settings line that points a run at the fake service. The slash added to the
// address is there on purpose: the paths checked below, such as /api/v1/models, hold no doubled
// slash, so the tests also cover how a base URL ending in one is joined. An empty
// translation_model leaves test_api_key with no model to fall back on.
std::string settings_line(const FakeModelService& svc, const std::string& translation_model = "") {
  return call_line("save_settings",
                   {{"settings", {{"baseUrl", svc.base_url() + "/"}, {"translationModel", translation_model}}}});
}

TEST(ModelCommands, ListModelsDeduplicatesSortsAndAuthorisesOnlyWithAKey) {
  // Before the service: its threads read the listing until the service is
  // gone (they are joined then), not only until the answers came.
  const std::string listing = R"({"object":"list","data":[
      {"id":"b","ownedBy":"first b"},{"id":"A","ownedBy":"upper"},{"id":"a","owned_by":"snake"},
      {"id":"b","ownedBy":"second b"},{"id":""},{"id":"  "},{"id":" b"},{"id":"Ы"},{"id":"я"}]})";
  FakeModelService svc;
  // A standing handler, not a queued reply: the run without a key and the run with one must both
  // get the same listing.
  svc.on_models([&](const test::RecordedRequest&) { return ScriptedReply::body(200, listing); });

  test::TempDir without_key;
  auto r = run_invoke(without_key.path(), {settings_line(svc), call_line("list_models")}, {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), 2u) << r.raw_stdout;
  // Nine entries come in and six go out. The ids "" and "  " are dropped as blank, and the second
  // "b" loses to the first, which keeps "first b". " b" is not trimmed, so it stays as an id of
  // its own. The order is by bytes: space, "A", "a", "b", then the Cyrillic letters. The owner is
  // read from ownedBy or owned_by, and a missing one becomes an empty string.
  const json expected = json::array({{{"id", " b"}, {"ownedBy", ""}},
                                     {{"id", "A"}, {"ownedBy", "upper"}},
                                     {{"id", "a"}, {"ownedBy", "snake"}},
                                     {{"id", "b"}, {"ownedBy", "first b"}},
                                     {{"id", "Ы"}, {"ownedBy", ""}},
                                     {{"id", "я"}, {"ownedBy", ""}}});
  EXPECT_EQ(r.lines[1], json({{"ok", expected}})) << r.raw_stdout;
  // The answer keeps "id" before "ownedBy".
  EXPECT_NE(r.raw_stdout.find(R"({"id":"A","ownedBy":"upper"})"), std::string::npos) << r.raw_stdout;

  test::TempDir with_key;
  // The stored key has blanks and a tab around it; the header checked below must carry it without
  // them.
  auto k = run_invoke(with_key.path(), {settings_line(svc), call_line("list_models")},
                      {"--memory-secret", "nano-gpt=  sk-list \t"});
  ASSERT_EQ(k.lines.size(), 2u) << k.raw_stdout;
  EXPECT_TRUE(k.lines[1].contains("ok")) << k.raw_stdout;

  auto reqs = svc.requests();
  // Both runs used the one service, so its record holds the keyless request first and the keyed
  // one second.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/api/v1/models");
  EXPECT_FALSE(reqs[0].has_header("Authorization"));
  EXPECT_FALSE(reqs[0].has_header("Accept"));
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer sk-list");
  EXPECT_EQ(k.raw_stdout.find("sk-list"), std::string::npos);
}

TEST(ModelCommands, ListModelsFailures) {
  FakeModelService svc;
  // Queued replies are used up in order, one for each of the three list_models calls below.
  svc.push_models(ScriptedReply::body(401, R"({"error":{"message":"Invalid key"}})"));
  svc.push_models(ScriptedReply::body(200, R"({"models":[]})"));
  svc.push_models(ScriptedReply::body(200, R"({"data":[]})"));
  test::TempDir dir;
  auto r = run_invoke(
      dir.path(), {settings_line(svc), call_line("list_models"), call_line("list_models"), call_line("list_models")},
      {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(r.lines[1], json({{"err", "Неверный API-ключ nano-gpt (HTTP 401): Invalid key"}}));
  // A 200 whose body has no "data" is a failure, while the next reply, with an empty "data", is a
  // success with an empty list.
  EXPECT_EQ(r.lines[2], json({{"err", "Не удалось разобрать список моделей: missing field `data`"}}));
  EXPECT_EQ(r.lines[3], json({{"ok", json::array()}}));

  std::string closed;
  {
    // The service lives only for this block, which leaves an address where it no longer listens.
    FakeModelService gone;
    closed = gone.base_url();
  }
  test::TempDir dir2;
  auto c = run_invoke(dir2.path(),
                      {call_line("save_settings", {{"settings", {{"baseUrl", closed}}}}), call_line("list_models")},
                      {"--memory-secrets"});
  ASSERT_EQ(c.lines.size(), 2u) << c.raw_stdout;
  // Only the start of the text is compared; what follows the colon describes the connection
  // failure and is not fixed here.
  EXPECT_TRUE(c.lines[1]["err"].get<std::string>().starts_with("Нет соединения с nano-gpt: ")) << c.raw_stdout;
}

TEST(ModelCommands, TestApiKeyChoosesKeyAndModel) {
  FakeModelService svc;
  svc.on_completion([](const test::RecordedRequest&) { return ScriptedReply::completion("pong"); });
  const char* kStoredKeyMissing = "Ключ nano-gpt не задан. Откройте настройки и добавьте ключ.";

  // No stored key.
  test::TempDir bare;
  // The four key tests run from nothing given to both given. A key of spaces counts as none even
  // beside a model; a key alone still fails, because the saved translation model is empty. Just
  // the last call reaches the service.
  auto b = run_invoke(
      bare.path(),
      {settings_line(svc), call_line("test_api_key"), call_line("test_api_key", {{"key", "   "}, {"model", "m"}}),
       call_line("test_api_key", {{"key", "  sk-arg  "}}),
       call_line("test_api_key", {{"key", "  sk-arg  "}, {"model", "  m1 "}})},
      {"--memory-secrets"});
  ASSERT_EQ(b.lines.size(), 5u) << b.raw_stdout;
  EXPECT_EQ(b.lines[1], json({{"err", kStoredKeyMissing}})) << "the key is looked at before the model";
  EXPECT_EQ(b.lines[2], json({{"err", kStoredKeyMissing}}));
  EXPECT_EQ(b.lines[3], json({{"err", "Сначала выберите модель для проверки"}}));
  EXPECT_EQ(b.lines[4], json({{"ok", "Ключ работает"}}));

  // A stored key and a translation model in the settings.
  test::TempDir stored;
  // Blank and null arguments must both fall back to the stored key and the saved model. That model
  // is saved as " tm " and has to be sent as "tm".
  auto s = run_invoke(stored.path(),
                      {settings_line(svc, " tm "), call_line("test_api_key", {{"key", " "}, {"model", " "}}),
                       call_line("test_api_key", {{"key", nullptr}, {"model", nullptr}})},
                      {"--memory-secret", "nano-gpt=sk-stored"});
  ASSERT_EQ(s.lines.size(), 3u) << s.raw_stdout;
  EXPECT_EQ(s.lines[1], json({{"ok", "Ключ работает"}}));
  EXPECT_EQ(s.lines[2], json({{"ok", "Ключ работает"}}));

  auto reqs = svc.requests();
  // One request from the first run and two from the second: the three refused calls sent nothing.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].path, "/api/v1/chat/completions");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer sk-arg");
  // The whole body is compared as text, so the small token limit, the switched-off streaming, the
  // zero temperature and the order of the keys are all fixed. The model arrived as "  m1 " and is
  // sent trimmed.
  EXPECT_EQ(reqs[0].body,
            R"({"max_tokens":8,"messages":[{"content":"ping","role":"user"}],"model":"m1","stream":false,)"
            R"("temperature":0.0})");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer sk-stored");
  EXPECT_NE(reqs[1].body.find(R"("model":"tm")"), std::string::npos) << reqs[1].body;
  for (const auto& out : {b.raw_stdout, s.raw_stdout}) {
    EXPECT_EQ(out.find("sk-arg"), std::string::npos);
    EXPECT_EQ(out.find("sk-stored"), std::string::npos);
  }
}

// The settings dialog tests a key against the address being edited, before
// it is saved; without the argument the stored address is used.
TEST(ModelCommands, TestApiKeyUsesTheGivenAddressOverTheStoredOne) {
  FakeModelService svc;
  svc.on_completion([](const test::RecordedRequest&) { return ScriptedReply::completion("pong"); });
  std::string closed;
  {
    FakeModelService gone;
    closed = gone.base_url();
  }
  test::TempDir dir;
  // The stored address is the dead one, so a success can come only from the baseUrl argument. That
  // argument has spaces around it and a slash at its end, and both must be removed before the path
  // is added.
  auto r = run_invoke(
      dir.path(),
      {call_line("save_settings", {{"settings", {{"baseUrl", closed}, {"translationModel", "tm"}}}}),
       call_line("test_api_key", {{"key", "k"}, {"baseUrl", "  " + svc.base_url() + "/ "}}),
       call_line("test_api_key", {{"key", "k"}, {"baseUrl", nullptr}}), call_line("test_api_key", {{"key", "k"}})},
      {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(r.lines[1], json({{"ok", "Ключ работает"}})) << r.raw_stdout;
  // A null baseUrl and an absent one both mean the stored address, so both calls fail to connect.
  for (int i : {2, 3}) {
    EXPECT_TRUE(r.lines[i]["err"].get<std::string>().starts_with("Нет соединения с nano-gpt: ")) << r.raw_stdout;
  }
  auto reqs = svc.requests();
  // The two calls to the stored address must not have reached the living service.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/api/v1/chat/completions");
}

TEST(ModelCommands, TestApiKeyPassesTheClientsFailure) {
  FakeModelService svc;
  // A reply of white space alone counts as empty, so the key test fails although the HTTP status
  // was a success.
  svc.push_completion(ScriptedReply::completion(" \n "));
  // Here the message stands at the top level of the body, not inside an "error" object as in the
  // 401 case above; both forms must reach the user's text.
  svc.push_completion(ScriptedReply::body(402, R"({"message":"no funds"})"));
  test::TempDir dir;
  auto r = run_invoke(
      dir.path(),
      {settings_line(svc, "tm"), call_line("test_api_key", {{"key", "k"}}), call_line("test_api_key", {{"key", "k"}})},
      {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), 3u) << r.raw_stdout;
  EXPECT_EQ(r.lines[1], json({{"err", "Модель вернула пустой ответ"}}));
  EXPECT_EQ(r.lines[2], json({{"err", "На балансе nano-gpt недостаточно средств (HTTP 402): no funds"}}));
}

}  // namespace
}  // namespace vennic
