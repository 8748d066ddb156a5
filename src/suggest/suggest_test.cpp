// Reply suggestions end to end over a real database file and the fake model
// service on 127.0.0.1: the exact requests sent, the retry rule and the
// failures that stop a call before any request.
#include "security/pin_record.h"
#include "suggest/suggest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "suggest_golden.h"

#include "db/db.h"
#include "fake_model_service.h"
#include "invoke.h"
#include "models/json.h"
#include "platform/secret_store.h"
#include "settings/settings.h"

namespace vennic::suggest {
namespace {

using json::Json;
using test::FakeModelService;
using test::ScriptedReply;
using List = std::vector<std::string>;

// The empty nickname makes "Mira" the character's name, and the empty personality must leave no
// line in the prompt. The description holds both macros, so the expected head shows them replaced.
constexpr const char* kCard =
    R"({"spec":"chara_card_v2","spec_version":"2.0","data":{"name":"Mira","nickname":"",)"
    R"("description":"{{char}} robs travellers like {{user}}.","personality":"","scenario":"Night market.",)"
    R"("first_mes":"Hi","extra":{"kept":true}}})";

// The main prompt of the fixture chat up to the task, and after it.
constexpr const char* kPromptHead =
    R"(You help the player write their next message in a private roleplay chat. You are not Mira, not a narrator, and not the author of the scene. Your only job is to produce messages the player can send right now.

Character profile:
Name: Mira
Description: Mira robs travellers like Ann.
Scenario: Ночной рынок, Ann один.

Player profile:
Name: Ann, age: 25
Description: A courier for Mira.

Recent conversation (oldest to newest):
CHARACTER (Mira): Hello, Ann. Lost?
PLAYER (Ann): Maybe. Who asks?
CHARACTER (Mira): Ann, follow me.

Last character message:
"""
Ann, follow me.
"""
Player's last message:
"""
Maybe. Who asks?
"""
Player's recent messages (voice reference):
- Maybe. Who asks?


Author's note (follow it consistently):
Keep Ann nervous.
Before writing, silently determine:
1. What Mira just said or did.
2. What question, choice or emotional beat is open right now.
3. What the player likely wants next, based on their last message and persona.
4. One concrete next step that responds to the last character message.

Task:
)";

constexpr const char* kPromptTail = golden::kHardRules;

// Spelled out here instead of being taken from strict_prompt, so a change of its wording shows up
// as a difference in the request.
constexpr const char* kStrictLine =
    "STRICT RETRY: The previous attempt was empty or wrote the player in third person. Rewrite all four variants. "
    "Every variant must be the player's own first-person message, ready to send. Never begin with 'Пользователь', "
    "'User', 'Player', 'Игрок' or the player's name as a third-person subject.";

// Builds the expected task by hand for the character Mira rather than calling style_task, which
// would let a wording change pass unnoticed.
std::string style_task_text(const std::string& instruction) {
  return "Write four different variants of the player's next message to Mira.\nStyle: " + instruction +
         ".\nEach variant must directly respond to the last character message above. If the character asked a "
         "question, answer it; if they offered a choice, choose or discuss it; if they acted, react to it. If the "
         "scene is ambiguous, offer four different plausible directions instead of one 'correct' one.";
}

constexpr const char* kEveryday =
    "Natural, everyday, send-ready player messages. React directly to the character's last line and add one concrete "
    "next step. Avoid theatrical prose, pathos, generic atmosphere and filler.";

// The whole body is compared, so an added, missing or changed field fails the test. The model is
// expected as "glm-4" although the settings hold it with spaces around it.
Json expected_body(const std::string& system, const char* user, double temperature) {
  return Json{{"model", "glm-4"},
              {"messages",
               Json::array({Json{{"role", "system"}, {"content", system}}, Json{{"role", "user"}, {"content", user}}})},
              {"temperature", temperature},
              {"max_tokens", 1200},
              {"stream", false}};
}

// Four tagged variants in the first person: a usable answer, so a call that gets it sends no
// second request.
const char* kFour = "<1>Я молчу.</1><2>Кто ты?</2><3>Иду за тобой.</3><4>Стой!</4>";
// Both variants begin with the player's name from the fixture, which makes the answer unusable
// outside "improve". Changing the user name in SetUp would change what the retry cases test.
const char* kThird = "<1>Ann nods.</1><2>Ann waits.</2>";

// Gives each test a fresh database in a temporary directory, a key held in memory and a model
// service of its own. The chat 'c1' starts with three messages and without a model or player
// values, so the global settings apply until a test overrides them.
class SuggestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the key is saved below, so that the key lands in this memory store.
    platform::use_secret_store(platform::make_memory_secret_store());
    auto paths = state::Paths::at(dir_.path());
    ASSERT_TRUE(paths);
    auto st = state::AppState::create(*paths, {"vennic"}, security::locked_at_start());
    ASSERT_TRUE(st) << st.error();
    // From here on db_path() works; it reads through st_, so the settings and inserts below cannot
    // move above this line.
    st_.emplace(std::move(*st));
    ASSERT_TRUE(settings::set_api_key("sk-test"));

    settings::Settings s;
    // The spaces around the model and the name are deliberate: the requests must show "glm-4" and
    // "Ann".
    s.chat_model = " glm-4 ";
    s.user_name = " Ann ";
    s.user_age = "25";
    // The global description takes part in macro replacement as well and becomes "A courier for
    // Mira." in the prompt.
    s.user_description = "A courier for {{char}}.";
    s.base_url = svc_.base_url();
    ASSERT_TRUE(settings::save_settings(db_path(), s));

    // The character starts with nsfw = 0, so the categories "dominant", "dirty" and "kinky" are
    // refused until a test switches it on.
    exec(
        "INSERT INTO characters (id, name, png_path, spec_version, raw_json, nsfw, hash, created_at) "
        "VALUES ('ch1', 'Mira', '/x.png', 'v2', ?1, 0, 'h1', 't')",
        {kCard});
    // The Russian scenario has to replace the card's "Night market.", and its macro is replaced
    // after that. The English description must not appear: the expected prompt keeps the card's
    // own.
    exec(
        "INSERT INTO translations (character_id, lang, field_path, text, updated_at) VALUES "
        "('ch1', 'ru', 'scenario', 'Ночной рынок, {{user}} один.', 't'), "
        "('ch1', 'en', 'description', 'English text', 't')");
    // The note is stored with outer spaces and a macro and must arrive as "Keep Ann nervous.".
    exec(
        "INSERT INTO chats (id, character_id, title, author_note, created_at, updated_at) "
        "VALUES ('c1', 'ch1', 'Mira', '  Keep {{user}} nervous.  ', 't', 't')");
    // The order of these inserts is the order of the conversation, since messages are read by
    // rowid; created_at is the same for each row and decides nothing.
    add_message("assistant", "Hello, {{user}}. Lost?");
    add_message("user", "Maybe. Who asks?");
    // <user> is a second spelling of the player macro, so this becomes "Ann, follow me.".
    add_message("assistant", "<user>, follow me.");
  }

  [[nodiscard]] const std::string& db_path() const { return st_->data_paths.db_path; }

  // Opens a connection of its own for each statement. A failed ASSERT leaves just this helper, not
  // the test that called it, so the test runs on with the failure recorded.
  void exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    auto conn = db::open(db_path());
    ASSERT_TRUE(conn);
    auto stmt = conn->prepare(sql);
    ASSERT_TRUE(stmt) << stmt.error();
    // SQL parameters are numbered from 1, the vector from 0.
    for (std::size_t i = 0; i < params.size(); ++i) stmt->bind(static_cast<int>(i + 1), params[i]);
    ASSERT_TRUE(stmt->run()) << sql;
  }

  // The counter numbers the ids across the whole test: SetUp uses m1 to m3, so the next message
  // added is m4.
  void add_message(const std::string& role, const std::string& content) {
    exec("INSERT INTO messages (id, chat_id, role, content, created_at) VALUES (?1, 'c1', ?2, ?3, 't')",
         {"m" + std::to_string(++messages_), role, content});
  }

  // Works on the chat 'c1' alone; the test for a missing chat calls suggest directly.
  std::expected<List, std::string> run(const std::string& category, const std::string& draft = "") {
    return suggest(*st_, "c1", category, draft);
  }

  // ASSERT needs a function returning void, so a missing request is recorded with EXPECT and
  // answered with a null value instead of reading past the end.
  [[nodiscard]] Json body(std::size_t i) const {
    auto reqs = svc_.requests();
    EXPECT_LT(i, reqs.size());
    return i < reqs.size() ? Json::parse(reqs[i].body) : Json();
  }

  testing::TempDir dir_;
  FakeModelService svc_;
  std::optional<state::AppState> st_;
  int messages_ = 0;
};

TEST_F(SuggestTest, ExactRequestForEveryCategory) {
  const struct {
    const char* category;
    std::string instruction;
    bool nsfw;
  } cases[] = {
      {"question",
       "A genuine question from the player, or a short message ending with a question, that invites the character "
       "to answer in detail. Each variant should ask something different.",
       false},
      {"blackmail",
       "Manipulative, blackmail-flavoured messages. Use pressure, secrets or leverage. Keep it in the player's voice "
       "and inside the fiction; do not turn it into a generic threat.",
       false},
      {"seductive",
       "Playful, flirtatious and seductive messages. Tease, invite and leave room for tension, but keep the tone "
       "non-explicit.",
       false},
      {"romantic",
       "Tender, romantic and emotionally warm messages. Let affection show through small details, gestures and "
       "subtext rather than grand declarations.",
       false},
      {"dominant",
       "Dominant, commanding and confident messages. Take the initiative, set the tone and apply pressure without "
       "becoming a generic villain. Adult content is allowed.",
       true},
      {"dirty",
       "Passionate, direct and sexually explicit messages. Erotic details and desire are welcome. Adult content is "
       "allowed.",
       true},
      {"kinky",
       "Kinky, filthy and intense messages. Fetish themes, rough language and taboo-adjacent tension are welcome. "
       "Adult content is allowed.",
       true},
      {"normal", kEveryday, false},
      {"Dirty", kEveryday, false},  // categories are exact: no NSFW needed either
  };
  // One update serves the whole loop. It lets the three NSFW categories through and changes
  // nothing for the others.
  exec("UPDATE characters SET nsfw = 1");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    svc_.push_completion(ScriptedReply::completion(kFour));
    // A draft outside "improve" is ignored.
    auto r = run(c.category, "ignored draft");
    ASSERT_TRUE(r) << c.category << ": " << r.error();
    EXPECT_EQ(*r, (List{"Я молчу.", "Кто ты?", "Иду за тобой.", "Стой!"})) << c.category;
    // All cases share one service, so request i belongs to case i just as long as no case sends a
    // second one; the count after the loop confirms that.
    EXPECT_EQ(body(i),
              expected_body(kPromptHead + style_task_text(c.instruction) + kPromptTail, "Write the variants now.", 0.8))
        << c.category;
  }
  const auto reqs = svc_.requests();
  ASSERT_EQ(reqs.size(), std::size(cases));
  // Path and key do not depend on the category, so looking at the first request is enough.
  EXPECT_EQ(reqs[0].path, "/api/v1/chat/completions");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer sk-test");
}

TEST_F(SuggestTest, ExactRequestForADraft) {
  // A numbered list is read like the tagged form. Both lines begin with the player's name, which
  // would cause a retry in any other category.
  svc_.push_completion(ScriptedReply::completion("1. Ann studies the map.\n2. Ann folds the map."));
  auto r = run("improve", "  Ann looks at the map, {{char}}.  ");
  ASSERT_TRUE(r) << r.error();
  // Third person is kept for a draft: no retry.
  EXPECT_EQ(*r, (List{"Ann studies the map.", "Ann folds the map."}));
  ASSERT_EQ(svc_.request_count(), 1u);
  // The outer spaces of the draft are gone, but {{char}} is still there: the draft is trimmed and
  // not macro-replaced.
  const std::string task =
      "Rewrite the player's draft into four better variants.\n"
      "Draft: \"\"\"Ann looks at the map, {{char}}.\"\"\"\n"
      "Keep the draft's intent, facts, names, tone and person. If the draft is third person, keep third person; do "
      "not convert it to first person. Improve wording, rhythm and specificity. Do not add new plot events, do not "
      "write Mira's reply, and do not change who does what.";
  EXPECT_EQ(body(0), expected_body(kPromptHead + task + kPromptTail, "Write the variants now.", 0.8));
}

// Each case lists the answers in the order they are served, the number of requests expected and
// the result. An unusable first answer leads to exactly one more request; an error from the first
// request leads to none, and a blank answer counts as such an error, while prose without variants
// does not.
TEST_F(SuggestTest, RetryIsTakenOnceAndOnlyWhenTheFirstAnswerIsUnusable) {
  const auto e500 = ScriptedReply::body(500, R"({"error":{"message":"boom"}})");
  const struct {
    const char* what;
    const char* category;
    std::vector<ScriptedReply> replies;
    std::size_t requests;
    std::expected<List, std::string> result;
  } cases[] = {
      {"good first answer",
       "normal",
       {ScriptedReply::completion(kFour)},
       1,
       List{"Я молчу.", "Кто ты?", "Иду за тобой.", "Стой!"}},
      {"prose, then tags",
       "normal",
       {ScriptedReply::completion("Sorry, no."), ScriptedReply::completion("<1>Да.</1>")},
       2,
       List{"Да."}},
      {"third person, then first person",
       "normal",
       {ScriptedReply::completion(kThird), ScriptedReply::completion("<1>Я киваю.</1>")},
       2,
       List{"Я киваю."}},
      {"third person twice: the first stand",
       "normal",
       {ScriptedReply::completion(kThird), ScriptedReply::completion("<1>Player waits.</1>")},
       2,
       List{"Ann nods.", "Ann waits."}},
      {"third person, failed retry: the first stand",
       "normal",
       {ScriptedReply::completion(kThird), e500},
       2,
       List{"Ann nods.", "Ann waits."}},
      {"nothing twice",
       "normal",
       {ScriptedReply::completion("Hmm."), ScriptedReply::completion("Still no.")},
       2,
       std::unexpected(std::string("Модель не вернула варианты. Попробуйте ещё раз."))},
      {"nothing, failed retry",
       "normal",
       {ScriptedReply::completion("Hmm."), e500},
       2,
       std::unexpected(std::string("Модель не вернула варианты. Попробуйте ещё раз."))},
      {"nothing, then only third person",
       "normal",
       {ScriptedReply::completion("Hmm."), ScriptedReply::completion(kThird)},
       2,
       std::unexpected(std::string("Модель не вернула варианты. Попробуйте ещё раз."))},
      {"a name prefix counts (Annoyed)",
       "normal",
       {ScriptedReply::completion("<1>Annoyed, I sigh.</1>"), ScriptedReply::completion("<1>I sigh.</1>")},
       2,
       List{"I sigh."}},
      {"improve: nothing, then tags",
       "improve",
       {ScriptedReply::completion("Hmm."), ScriptedReply::completion("<1>Ann looks.</1>")},
       2,
       List{"Ann looks."}},
      {"failed first request: no retry",
       "normal",
       {ScriptedReply::body(401, R"({"error":{"message":"bad key"}})")},
       1,
       std::unexpected(std::string("Неверный API-ключ nano-gpt (HTTP 401): bad key"))},
      {"blank first answer is an error: no retry",
       "normal",
       {ScriptedReply::completion("  ")},
       1,
       std::unexpected(std::string("Модель вернула пустой ответ"))},
  };
  for (const auto& c : cases) {
    // A service per case makes the request count start at zero and keeps unused replies from
    // reaching the next case.
    FakeModelService svc;
    // Loading before saving keeps the model and the player's values; just the address changes. It
    // has to be saved again in each round, because the previous service is gone by then.
    settings::Settings s = settings::load(db_path());
    s.base_url = svc.base_url();
    ASSERT_TRUE(settings::save_settings(db_path(), s));
    for (const auto& reply : c.replies) svc.push_completion(reply);

    // Every case passes the draft, but just the "improve" one uses it.
    auto r = run(c.category, "Ann looks.");
    EXPECT_EQ(r, c.result) << c.what << ": " << (r ? std::string("ok") : r.error());
    const auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), c.requests) << c.what;
    if (reqs.size() == 2) {
      const Json first = Json::parse(reqs[0].body);
      const std::string main = first["messages"][0]["content"];
      // The expected retry is a copy of the first request with three values changed, so this also
      // proves that the model, the token limit and the stream flag stay the same.
      const Json expected = [&] {
        Json b = first;
        b["messages"][0]["content"] = main + "\n\n" + kStrictLine;
        b["messages"][1]["content"] = "Rewrite the four variants now.";
        b["temperature"] = 0.75;
        return b;
      }();
      EXPECT_EQ(Json::parse(reqs[1].body), expected) << c.what;
    }
  }
}

// The steps share one database and each change stays in place for the later ones, so their order
// matters: a step moved up or down may meet a different error first.
TEST_F(SuggestTest, FailuresBeforeAnyRequest) {
  // The request count is never reset, so a request sent by an earlier step would fail here too.
  const auto fails = [this](const char* what, std::expected<List, std::string> r, const std::string& text) {
    EXPECT_EQ(r, std::unexpected(text)) << what;
    EXPECT_EQ(svc_.request_count(), 0u) << what;
  };
  fails("missing chat", suggest(*st_, "nope", "normal", ""), "Чат не найден");
  fails("NSFW category on a plain character", run("dirty"), "Для этой категории включите NSFW у персонажа");
  fails("kinky", run("kinky"), "Для этой категории включите NSFW у персонажа");
  fails("dominant", run("dominant"), "Для этой категории включите NSFW у персонажа");
  // The no-break space counts as blank, as do the space and the newline.
  fails("blank draft", run("improve", " \n\u00a0"), "Сначала напишите черновик сообщения");

  // Cut-off JSON breaks the card while its row can still be read. Just the start of the message is
  // compared, since what follows depends on the parser.
  exec("UPDATE characters SET raw_json = '{\"data\": '");
  EXPECT_TRUE(run("normal").error().starts_with("Повреждён JSON карточки: ")) << run("normal").error();
  // The draft is checked before the character is read.
  fails("blank draft before the card", run("improve", ""), "Сначала напишите черновик сообщения");

  exec("UPDATE chats SET character_id = 'gone'");
  fails("chat without its character", run("normal"), "Чат не найден");

  // A blank model of the chat falls back to the global one, so both must be blank to get this
  // error. The chat still points to the missing character, which shows that the model is checked
  // before the character.
  exec("UPDATE chats SET model = '  '");
  settings::Settings s = settings::load(db_path());
  s.chat_model = " \t";
  ASSERT_TRUE(settings::save_settings(db_path(), s));
  fails("no model anywhere", run("normal"), "Выберите модель для чата в настройках");

  // With a model again, the call gets past that check and stops at the key, which is lost with the
  // new, empty store.
  exec("UPDATE chats SET model = ' chat-model '");
  platform::use_secret_store(platform::make_memory_secret_store());
  auto no_key = run("normal");
  ASSERT_FALSE(no_key);
  // Compared with the error the settings give for a missing key, so its wording is not repeated
  // here.
  EXPECT_EQ(no_key.error(), settings::get_api_key().error());
  EXPECT_EQ(svc_.request_count(), 0u);
}

TEST_F(SuggestTest, ChatOverridesAndTheLastFourteenMessages) {
  // The name, model and description of the chat win over the global ones. The blank age falls back
  // to the global "25", while the blank note has no fallback and leaves its section out.
  exec(
      "UPDATE chats SET model = ' own-model ', user_name = ' Bob ', user_age = '', "
      "user_description = '{{user}} from the docks', author_note = ' '");
  // This card is flat, without a "data" object, and has no scenario. The scenario line expected
  // below comes from the stored Russian translation alone.
  exec("UPDATE characters SET raw_json = ?1", {R"({"name":"Mira","nickname":"  Mi  ","description":"  "})"});
  // Adds 13 messages to the three from SetUp. Even numbers are the player's, so "msg 16" is the
  // player's last and "msg 15" the character's last.
  for (int i = 4; i <= 16; ++i) add_message(i % 2 ? "assistant" : "user", "msg " + std::to_string(i));
  // One first-person variant is enough to be usable, so body(0) is the only request.
  svc_.push_completion(ScriptedReply::completion("<1>Я иду.</1>"));
  ASSERT_TRUE(run("normal"));

  const Json b = body(0);
  EXPECT_EQ(b["model"], "own-model");
  const std::string prompt = b["messages"][0]["content"];
  // The nickname (untrimmed) is the character's name; a blank card text is
  // left out; the chat's player wins, a blank chat age falls back.
  EXPECT_NE(prompt.find("Character profile:\nName:   Mi  \nScenario: Ночной рынок, Bob один.\n\nPlayer profile:\n"
                        "Name: Bob, age: 25\nDescription: Bob from the docks\n\n"),
            std::string::npos)
      << prompt;
  // 16 messages: the first two are left out.
  EXPECT_EQ(prompt.find("Hello, Bob. Lost?"), std::string::npos);
  EXPECT_EQ(prompt.find("PLAYER (Bob): Maybe. Who asks?"), std::string::npos);
  // Heading and line are searched for as one text, which proves that the third message of the chat
  // now opens the conversation and nothing stands before it.
  EXPECT_NE(prompt.find("Recent conversation (oldest to newest):\nCHARACTER (  Mi  ): Bob, follow me.\n"),
            std::string::npos);
  // The conversation ends with the player's "msg 16", yet the character's block shows "msg 15":
  // the last message is looked up per side.
  EXPECT_NE(prompt.find("PLAYER (Bob): msg 16\n\nLast character message:\n\"\"\"\nmsg 15\n\"\"\"\n"),
            std::string::npos);
  // Just the last three player messages are quoted. A single empty line then leads to "Before
  // writing", because no note section stands between them.
  EXPECT_NE(prompt.find("voice reference):\n- msg 12\n- msg 14\n- msg 16\n\nBefore writing"), std::string::npos);
  EXPECT_EQ(prompt.find("Author's note"), std::string::npos);
}

}  // namespace
}  // namespace vennic::suggest
