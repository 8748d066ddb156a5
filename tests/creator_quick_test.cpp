// Photo analysis, quick creation and refinement end to end against the fake
// model service: answers and error texts through vennic-invoke; stops (a
// cancel or a lock while a request runs) through the in-process session,
// which can send a call while another one waits.
#include <future>
#include <latch>

#include <gtest/gtest.h>

#include "app_session.h"
#include "creator/request.h"
#include "fake_model_service.h"
#include "invoke.h"
#include "models/utf8.h"

namespace vennic::testing {
namespace {

using nlohmann::json;
using test::FakeModelService;
using test::ScriptedReply;

// quick_args puts this into each quick request. Age is a JSON number here, because the same field
// given as the string "25" is refused further down.
const json kAnalysis = {{"appearance", "Рыжие волосы"}, {"clothing", "Фартук"}, {"age", 25}};
const std::string kCancelled = "Генерация отменена";
const std::string kNoKey = "Ключ nano-gpt не задан. Откройте настройки и добавьте ключ.";

json quick_args(std::string brief, bool nsfw = false) {
  return {{"brief", std::move(brief)}, {"nsfw", nsfw}, {"analysis", kAnalysis}};
}

// The brief stays the same for each refinement, so the instruction is the text by which the fake
// service tells these requests apart.
json refine_args(std::string instruction) {
  json a = quick_args("Бариста");
  a["draft"] = {{"name", "Ника"}, {"openings", json::array()}};
  a["instruction"] = std::move(instruction);
  return a;
}

// An answer without "err" comes back as "<ok: ...>" with the whole answer inside, so a comparison
// fails with something readable instead of throwing.
std::string err(const json& answer) { return answer.value("err", std::string("<ok: ") + answer.dump() + ">"); }

TEST(CreatorQuickCommands, AnswersAndErrorTexts) {
  TempDir dir;
  FakeModelService svc;
  // Replies are chosen by a text found in the request, not by order of arrival. This one puts
  // prose before the JSON, which the parser must skip, and an age of 140, which must come back as
  // 100.
  svc.on_completion_containing("Analyze the person",
                               ScriptedReply::completion("Вот: {\"appearance\":\"Рыжая\",\"clothing\":\"Пальто\","
                                                         "\"age\":140}"));
  // One fenced answer covers the clean-up rules: " Ника " is trimmed, "Женщина" becomes "female",
  // the opening with no title or text drops out, and the tag "nsfw" is removed. The tags "бариста"
  // and " Бариста " both stay, since after trimming they still differ in case.
  svc.on_completion_containing(
      "Create a complete roleplay character card",
      ScriptedReply::completion("```json\n{\"name\":\" Ника \",\"age\":25,\"gender\":\"Женщина\",\"openings\":["
                                "{\"title\":\" Кофейня \",\"text\":\" Привет \"},{\"title\":\"\",\"text\":\"\"}],"
                                "\"tags\":[\"бариста\",\" Бариста \",\"nsfw\"]}\n```"));
  // No openings here, only firstMes: the result must still hold one opening, titled "Начало", with
  // "Ох" as its text.
  svc.on_completion_containing("Добавь тайну", ScriptedReply::completion("{\"name\":\"Ника\",\"firstMes\":\"Ох\"}"));
  svc.on_completion_containing("Сломай ответ", ScriptedReply::completion("Извините, не могу."));
  svc.on_completion_containing("Верни 401", ScriptedReply::body(401, R"({"error":{"message":"bad key"}})"));

  // Nothing in this run sets a key. The refinement has a blank instruction as well, so its answer
  // shows which of the two checks comes first.
  const auto no_key = answers(
      run_invoke(dir.path(),
                 {call("quick_refine_character", refine_args("   ")),
                  call("quick_create_character", quick_args("Бариста")), call("analyze_photo", {{"image", "AAAA"}})},
                 {"--memory-secrets"}));
  ASSERT_EQ(no_key.size(), 3u);
  EXPECT_EQ(err(no_key[0]), "Напишите, что поправить в персонаже.");  // before the key is looked at
  EXPECT_EQ(err(no_key[1]), kNoKey);
  EXPECT_EQ(err(no_key[2]), kNoKey);
  EXPECT_EQ(svc.request_count(), 0u);

  // The key and the address come first because the later calls depend on them. Answers keep the
  // order of the calls, so a[0] and a[1] belong to the setup and the first checked answer is a[2].
  const auto r = run_invoke(
      dir.path(),
      {call("set_api_key", {{"key", "sk-test"}}), call("save_settings", {{"settings", {{"baseUrl", svc.base_url()}}}}),
       call("quick_create_character", quick_args(" \n ")),
       call("analyze_photo", {{"image", "data:image/jpeg;base64,AAAA"}}),
       call("quick_create_character", quick_args("Бариста", false)),
       call("quick_refine_character", refine_args("Добавь тайну")),
       call("quick_refine_character", refine_args("Сломай ответ")),
       call("quick_refine_character", refine_args("Верни 401")),
       call("quick_create_character", {{"brief", "x"}, {"nsfw", false}, {"analysis", {{"age", "25"}}}})},
      {"--memory-secrets"});
  const auto a = answers(r);
  ASSERT_EQ(a.size(), 9u) << r.raw;
  EXPECT_EQ(err(a[2]), "Опишите персонажа — без этого ИИ не сможет собрать карточку.");
  EXPECT_EQ(a[3], json({{"ok", {{"appearance", "Рыжая"}, {"clothing", "Пальто"}, {"age", 100}}}}));
  EXPECT_EQ(a[4]["ok"], json({{"name", "Ника"},
                              {"age", 25},
                              {"gender", "female"},
                              {"description", ""},
                              {"personality", ""},
                              {"scenario", ""},
                              {"openings", {{{"title", "Кофейня"}, {"text", "Привет"}}}},
                              {"firstMes", "Привет"},
                              {"tags", {"бариста", "Бариста"}}}))
      << r.raw;
  EXPECT_EQ(a[5]["ok"]["openings"], json({{{"title", "Начало"}, {"text", "Ох"}}})) << r.raw;
  // The parser's reason quotes the first bytes of a Cyrillic text: never
  // half a character.
  EXPECT_TRUE(err(a[6]).starts_with("Не удалось разобрать ответ ИИ: ")) << r.raw;
  EXPECT_TRUE(err(a[6]).ends_with(". Фрагмент ответа: Извините, не могу.")) << r.raw;
  EXPECT_TRUE(utf8::valid(err(a[6])));
  EXPECT_EQ(err(a[7]), "Неверный API-ключ nano-gpt (HTTP 401): bad key");
  // The argument's type is checked while the arguments are read, and the message names both the
  // argument and the key inside it.
  EXPECT_EQ(err(a[8]),
            "invalid args `analysis` for command `quick_create_character`: invalid type: string "
            "\"25\", expected u32 at key `age`");
  // Five requests for a[3] to a[7]. The blank brief and the wrongly typed age are refused before
  // sending, and the 401 is counted once, so it was not retried.
  EXPECT_EQ(svc.request_count(), 5u);
}

TEST(CreatorQuickCommands, VisionAnswerFaults) {
  TempDir dir;
  FakeModelService svc;
  // The four analyze_photo calls below have equal arguments, so no text could tell them apart; the
  // replies are queued and used up in this order, giving a[2] to a[5]. The first is a well-formed
  // completion whose content is only whitespace, which counts as empty.
  svc.push_completion(ScriptedReply::completion(" \n "));
  svc.push_completion(ScriptedReply::body(200, "not json", "text/plain"));
  // With an empty body there is no reason to quote, so the message must end after "(HTTP 401)",
  // without the ": bad key" kind of tail.
  svc.push_completion(ScriptedReply::body(401, ""));
  // Here the completion itself is readable and only the content has a wrong type, so the error
  // speaks of the AI's answer, where the "not json" body gives the vision model's text.
  svc.push_completion(ScriptedReply::completion("{\"appearance\":1}"));
  const auto a = answers(run_invoke(
      dir.path(),
      {call("set_api_key", {{"key", "sk-test"}}), call("save_settings", {{"settings", {{"baseUrl", svc.base_url()}}}}),
       call("analyze_photo", {{"image", ""}}), call("analyze_photo", {{"image", ""}}),
       call("analyze_photo", {{"image", ""}}), call("analyze_photo", {{"image", ""}})},
      {"--memory-secrets"}));
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(err(a[2]), "Vision-модель вернула пустой ответ");
  EXPECT_TRUE(err(a[3]).starts_with("Не удалось разобрать ответ vision-модели: ")) << err(a[3]);
  EXPECT_EQ(err(a[4]), "Неверный API-ключ nano-gpt (HTTP 401)");
  EXPECT_TRUE(err(a[5]).starts_with("Не удалось разобрать ответ ИИ: invalid type: integer `1`")) << err(a[5]);
}

// The in-process session with a key and the fake service's address.
struct Live {
  // The order of these members matters: session is built from dir, and destruction runs in
  // reverse, so the session goes before the service and the directory it uses.
  TempDir dir;
  FakeModelService svc;
  AppSession session{dir.path()};
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  Live() {
    EXPECT_TRUE(session.call("set_api_key", {{"key", "sk-test"}}).ok);
    EXPECT_TRUE(session.call("save_settings", {{"settings", {{"baseUrl", svc.base_url()}}}}).ok);
  }
  // A destructor's body runs before the members are destroyed, so the release happens while the
  // session and the service both still exist.
  ~Live() { svc.release(); }
};

// The wait is bounded, so a stop that does not work shows up as "<still running>" instead of
// hanging here. get() empties the future, so each one can be passed only once after it is ready.
std::string wait_error(std::future<Answer>& f) {
  if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return "<still running>";
  const auto a = f.get();
  return a.ok ? "<ok>" : a.value.get<std::string>();
}

TEST(CreatorQuickCommands, StopEndsTheRequestAtOnceInEveryPhase) {
  Live live;
  ScriptedReply silent;
  silent.stall_before_headers = true;
  ScriptedReply mid_body;
  // The body breaks off inside the JSON, so the client has received data but can't have a complete
  // answer when the stop comes.
  mid_body.chunks = {"{\"choices\":[{\"message\":{\"content\":\"{"};
  mid_body.stall_after_chunks = true;
  for (const auto& reply : {silent, mid_body}) {
    live.svc.push_completion(reply);
    // The count grows over both rounds: the first waits for request 1, the second for request 2.
    // Cancelling only after that arrival makes sure the stop meets a request already at the
    // service, not one still being prepared.
    const std::size_t before = live.svc.request_count();
    auto f = live.session.start("quick_create_character", quick_args("Бариста"));
    ASSERT_TRUE(live.svc.wait_for_requests(before + 1));
    EXPECT_TRUE(live.session.call("cancel_creator").ok);
    // The server still holds the request: an answer now did not wait for it.
    EXPECT_EQ(wait_error(f), kCancelled) << reply.stall_before_headers;
  }

  // A stop with nothing running changes nothing, and an earlier stop never
  // reaches a later request.
  EXPECT_TRUE(live.session.call("cancel_creator").ok);
  // The stop just above found nothing to cancel. If it were remembered, this analysis would end as
  // cancelled instead of ok.
  live.svc.push_completion(ScriptedReply::completion(R"({"appearance":"a","clothing":"b","age":3})"));
  EXPECT_TRUE(live.session.call("analyze_photo", {{"image", "AAAA"}}).ok);
}

TEST(CreatorQuickCommands, StopDuringThePreambleSendsNothing) {
  Live live;
  // Two signals fix the order between the threads: entered tells the test that the command is
  // inside the hook, and go lets the command continue.
  std::latch entered(1);
  std::promise<void> go;
  auto go_future = go.get_future().share();
  creator::set_preamble_hook([&] {
    entered.count_down();
    go_future.wait();
  });
  auto f = live.session.start("analyze_photo", {{"image", "AAAA"}});
  // Without this wait the cancel could arrive before the command has started, and a stop with
  // nothing running has no effect.
  entered.wait();
  EXPECT_TRUE(live.session.call("cancel_creator").ok);
  go.set_value();
  EXPECT_EQ(wait_error(f), kCancelled);
  // The hook refers to locals of this test, so it must be removed before they go away. The call
  // has answered by now, so it no longer waits inside the hook.
  creator::set_preamble_hook(nullptr);
  EXPECT_EQ(live.svc.request_count(), 0u);
}

TEST(CreatorQuickCommands, OneStopReachesOverlappingRequestsAndTheLockStopsThemToo) {
  Live live;
  ScriptedReply silent;
  silent.stall_before_headers = true;
  // A standing handler rather than a queue: each of the three requests in this test gets the same
  // silent reply, in whatever order the first two arrive.
  live.svc.on_completion([silent](const test::RecordedRequest&) { return silent; });
  auto first = live.session.start("quick_create_character", quick_args("Первая"));
  auto second = live.session.start("analyze_photo", {{"image", "AAAA"}});
  // Both must have reached the service before the single cancel, or it might meet only one of
  // them.
  ASSERT_TRUE(live.svc.wait_for_requests(2));
  EXPECT_TRUE(live.session.call("cancel_creator").ok);
  EXPECT_EQ(wait_error(first), kCancelled);
  EXPECT_EQ(wait_error(second), kCancelled);

  auto third = live.session.start("quick_refine_character", refine_args("Добавь тайну"));
  // The count is a total, so the two stopped requests are still in it and the third brings it to
  // 3.
  ASSERT_TRUE(live.svc.wait_for_requests(3));
  // No cancel is sent this time: the lock alone must end the request, with the same text as a
  // cancel.
  EXPECT_TRUE(live.session.call("lock_app").ok);
  EXPECT_EQ(wait_error(third), kCancelled);
}

}  // namespace
}  // namespace vennic::testing
