// Black-box test of suggest_replies through the command door: argument
// errors, and one call answered with the variants from the fake service.
#include <gtest/gtest.h>

#include "fake_model_service.h"
#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

// Sends one batch of commands to the app, with a fake model service standing in for the real one.
// The database is created by an empty run and then given a chat, since seeding needs the tables to
// exist. Calls with bad arguments come before the key and the service address are set, so their
// errors cannot depend on either. The last call is the one meant to reach the service.
TEST(SuggestRepliesCommand, ArgumentsAndAnswer) {
  TempDir dir;
  ASSERT_EQ(run_invoke(dir.path(), {}, {"--memory-secrets"}).exit_code, 0);  // creates the schema
  ASSERT_TRUE(seed_one_chat(dir.path() + "/vennic.sqlite3"));

  test::FakeModelService svc;
  // Queued before the run, as the app asks while run_invoke is working. The JSON array sits in a
  // code fence, which must be stripped to get the two variants.
  svc.push_completion(test::ScriptedReply::completion("```json\n[\"Привет.\", \"Кто ты?\"]\n```"));
  auto r = run_invoke(
      dir.path(),
      {call("suggest_replies", {{"category", "normal"}}), call("suggest_replies", {{"chatId", "c1"}, {"category", 3}}),
       call("suggest_replies", {{"chatId", "c1"}, {"category", "normal"}, {"draft", 1}}),
       call("set_api_key", {{"key", "sk-test"}}),
       call("save_settings", {{"settings", {{"chatModel", "glm-4"}, {"baseUrl", svc.base_url()}}}}),
       call("suggest_replies", {{"chatId", "c1"}, {"category", "improve"}, {"draft", nullptr}}),
       call("suggest_replies", {{"chatId", "c1"}, {"category", "normal"}})},
      {"--memory-secrets"});
  ASSERT_EQ(r.exit_code, 0) << r.raw;
  const auto a = answers(r);
  ASSERT_EQ(a.size(), 7u) << r.raw;
  EXPECT_EQ(a[0], json({{"err",
                         "invalid args `chatId` for command `suggest_replies`: command suggest_replies "
                         "missing required key chatId"}}));
  EXPECT_EQ(a[1], json({{"err",
                         "invalid args `category` for command `suggest_replies`: invalid type: integer "
                         "`3`, expected a string"}}));
  EXPECT_EQ(a[2], json({{"err",
                         "invalid args `draft` for command `suggest_replies`: invalid type: integer `1`, "
                         "expected a string"}}));
  EXPECT_EQ(a[5], json({{"err", "Сначала напишите черновик сообщения"}}));  // a null draft is none
  EXPECT_EQ(a[6], json({{"ok", {"Привет.", "Кто ты?"}}}));
  // Of five suggest_replies calls four are refused before anything is sent, including "improve"
  // without a draft.
  EXPECT_EQ(svc.request_count(), 1u);
}

}  // namespace
}  // namespace vennic::testing
