// Reply generation end to end: a card imported with import_cards, a chat
// made with create_chat, replies streamed from the fake model service on
// 127.0.0.1. Sequential calls go through vennic-invoke; stops, which need a
// call while another one streams, go through the same dispatcher in
// process (AppSession).
#include <fstream>

#include <gtest/gtest.h>

#include "app_session.h"
#include "db/db.h"
#include "fake_model_service.h"
#include "invoke.h"
#include "generation/generation.h"
#include "models/base64.h"
#include "models/utf8.h"
#include "png_builder.h"

namespace vennic::testing {
namespace {

using nlohmann::json;
using test::FakeModelService;
using test::ScriptedReply;

// The placeholders in the greeting and in the post-history text let the tests see that both are
// filled in before storing or sending.
const char* kCard = R"({"spec":"chara_card_v2","spec_version":"2.0","data":{"name":"Ария",
  "first_mes":"Привет, {{user}}! Я {{char}}.","description":"Хранительница маяка.",
  "post_history_instructions":"Stay as {{char}}."}})";

// Gives the JSON payload alone, without the "data: " prefix or the blank line. Tests that build
// raw chunks add those themselves.
std::string delta(std::string_view s) { return ScriptedReply::delta_event(s); }

// A temporary data directory, a fake service, one imported character and one chat that starts with
// its greeting. The order of the members matters: db_path is built from dir, so dir must be
// declared before it.
struct Rig {
  TempDir dir;
  FakeModelService fake;
  std::string db_path = dir.path() + "/vennic.sqlite3";
  std::string character_id;
  std::string chat_id;

  // Takes two invocations because create_chat needs the character id from the first one's answer.
  // Settings, card and chat carry over between runs through the directory.
  Rig() {
    const std::string png_path = dir.path() + "/aria.png";
    const auto png = make_png({ihdr_chunk(), text_chunk("chara", base64::encode(kCard)), idat_chunk(), iend_chunk()});
    // The stream is a temporary, so it is closed, and the file flushed, at the end of this
    // statement, before import_cards reads it.
    std::ofstream(png_path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    auto r = run_invoke(dir.path(),
                        {call("set_api_key", {{"key", "sk-test"}}),
                         call("save_settings", {{"settings", {{"baseUrl", fake.base_url()}, {"chatModel", "m"}}}}),
                         call("import_cards", {{"paths", {png_path}}})},
                        {"--memory-secrets"});
    auto a = answers(r);
    character_id = a.at(2)["ok"][0]["character"]["id"].get<std::string>();
    auto c = run_invoke(dir.path(), {call("create_chat", {{"characterId", character_id}})}, {"--memory-secrets"});
    chat_id = answers(c).at(0)["ok"]["chat"]["id"].get<std::string>();
  }

  // One vennic-invoke session with the key stored first. Unless `paced`,
  // every piece goes out as its own "delta", as it arrived.
  InvokeResult session(std::vector<std::string> calls, bool paced = false) {
    // The key is kept in memory for one run, so it is stored again at the start of each session.
    // This shifts the answers by one: the caller's first call is answered at index 1.
    calls.insert(calls.begin(), call("set_api_key", {{"key", "sk-test"}}));
    std::vector<std::string> flags = {"--memory-secrets"};
    // An interval of 0 turns the pacing off, which makes the list of deltas predictable. With
    // pacing on, how pieces are grouped depends on timing.
    if (!paced) flags.insert(flags.end(), {"--delta-interval-ms", "0"});
    auto r = run_invoke(dir.path(), calls, flags);
    EXPECT_EQ(r.exit_code, 0) << r.raw;
    return r;
  }
  std::string send(std::string_view text) {
    return call("send_message", {{"chatId", chat_id}, {"text", text}, {"onEvent", {{"__channel", 1}}}});
  }
  // Builds a call for the other reply commands; extra adds arguments such as messageId. chatId and
  // onEvent are written last and replace any values given for them.
  std::string reply_call(const std::string& cmd, json extra = json::object()) {
    extra["chatId"] = chat_id;
    extra["onEvent"] = {{"__channel", 1}};
    return call(cmd, extra);
  }

  // Reads the chat back in a separate run, so it shows what was stored and not what a running
  // session holds. The greeting is included: a fresh chat has one message.
  std::vector<json> messages() {
    auto r = session({call("get_chat", {{"id", chat_id}})});
    auto a = answers(r);
    return a.back()["ok"]["messages"].get<std::vector<json>>();
  }
  std::string title() {
    auto a = answers(session({call("get_chat", {{"id", chat_id}})}));
    return a.back()["ok"]["chat"]["title"].get<std::string>();
  }
  // Changes the database behind the program's back, between sessions. A failed ASSERT here returns
  // from this helper only; the calling test carries on and is still marked as failed.
  void sql(const std::string& text) {
    auto c = db::open(db_path);
    ASSERT_TRUE(c->exec(text).has_value()) << text;
  }
};

// Keeps the channel messages in the order they were printed and leaves out the answers to calls,
// which have no "channel" key.
std::vector<json> stream_events(const InvokeResult& r) {
  std::vector<json> out;
  for (const auto& l : r.lines)
    if (l.is_object() && l.contains("channel")) out.push_back(l["message"]);
  return out;
}

// "delta:Hel", "done:Hello", "error:...", "cancelled".
std::vector<std::string> shape(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    // "message" differs by type: an object holding the stored reply for "done", a plain string for
    // "error". Hence the type is checked before the field is read.
    const std::string type = e["type"];
    if (type == "delta")
      out.push_back("delta:" + e["text"].get<std::string>());
    else if (type == "done")
      out.push_back("done:" + e["message"]["content"].get<std::string>());
    else if (type == "error")
      out.push_back("error:" + e["message"].get<std::string>());
    else
      out.push_back(type);
  }
  return out;
}

json request_messages(const test::RecordedRequest& req) { return json::parse(req.body)["messages"]; }

// Follows one reply through events, stored messages, title and request. The text has blanks at
// both ends and an emoji to show that it is trimmed before it is stored.
TEST(Generation, NormalReplyStoresItRetitlesAndSendsTheFullPrompt) {
  Rig rig;
  rig.fake.push_completion(ScriptedReply::sse({delta("Hel"), delta("lo"), "[DONE]"}));
  const std::string text = "  Расскажи мне о маяке, пожалуйста, и о том, кто там живёт 🌊  ";
  auto r = rig.session({rig.send(text)});
  EXPECT_EQ(shape(stream_events(r)), (std::vector<std::string>{"delta:Hel", "delta:lo", "done:Hello"}));
  // The command itself answers null; the reply travels in the events.
  EXPECT_EQ(answers(r).back(), json({{"ok", nullptr}}));

  auto msgs = rig.messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[1]["content"], "Расскажи мне о маяке, пожалуйста, и о том, кто там живёт 🌊");
  EXPECT_EQ(msgs[2]["role"], "assistant");
  EXPECT_EQ(msgs[2]["content"], "Hello");
  // The untitled chat takes the first 48 characters of the text.
  EXPECT_EQ(rig.title(), "Расскажи мне о маяке, пожалуйста, и о том, кто т");

  ASSERT_EQ(rig.fake.request_count(), 1u);
  const auto req = rig.fake.requests()[0];
  EXPECT_EQ(req.header("Accept"), "text/event-stream");
  EXPECT_EQ(req.header("Authorization"), "Bearer sk-test");
  const json body = json::parse(req.body);
  EXPECT_EQ(body["model"], "m");
  EXPECT_EQ(body["max_tokens"], 600);
  EXPECT_EQ(body["stream"], true);
  const json sent = body["messages"];
  // System prompt, greeting, the user's message, and the card's post-history text as a second
  // system message at the end.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(sent[0]["content"].get<std::string>().starts_with("You are Ария, a character"));
  EXPECT_NE(sent[0]["content"].get<std::string>().find("## Description\nХранительница маяка."), std::string::npos);
  EXPECT_EQ(sent[1], json({{"content", "Привет, Пользователь! Я Ария."}, {"role", "assistant"}}));
  EXPECT_EQ(sent[2]["role"], "user");
  EXPECT_EQ(sent[3], json({{"content", "Stay as Ария."}, {"role", "system"}}));

  // A retitled chat keeps its title on the next message.
  rig.fake.push_completion(ScriptedReply::sse({delta("ok"), "[DONE]"}));
  rig.session({rig.send("второе")});
  EXPECT_EQ(rig.title(), "Расскажи мне о маяке, пожалуйста, и о том, кто т");
}

// Each case plays one scripted stream in a fresh rig and compares the events and the number of
// stored messages. A failure after some text gives "error" and then "done" with the text so far; a
// failure before any text gives "error" alone.
TEST(Generation, StreamEndings) {
  // In events, "error:*" stands for any connection error, whose tail depends on the transport.
  // stored says whether a reply must be in the chat afterwards.
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::vector<std::string> events;
    bool stored;
  };
  ScriptedReply split;
  split.content_type = "text/event-stream";
  const std::string event = "data: " + delta("жизнь") + "\n\n";
  // The letter is the bytes D0 B8, so the first chunk ends with D0 and the second starts with B8.
  // Neither chunk is valid UTF-8 alone; the bytes must be joined before the text is decoded.
  const auto cut = event.find("\xd0\xb8") + 1;  // inside "и"
  split.chunks = {event.substr(0, cut), event.substr(cut), "data: [DONE]\n\n"};
  // The text arrives, then the connection breaks with no "[DONE]". This is the case where a
  // partial reply must survive.
  ScriptedReply broken = ScriptedReply::sse({delta("Hel")});
  broken.break_after_chunks = true;
  ScriptedReply broken_early;
  broken_early.content_type = "text/event-stream";
  // A line starting with a colon is a comment in an event stream, so the response has begun but
  // has brought no text.
  broken_early.chunks = {": keep-alive\n\n", ""};
  broken_early.break_after_chunks = true;
  // Blank pieces are still sent on as deltas, since text may follow. Emptiness is judged at the
  // end on the trimmed whole, which here gives an error and no stored reply.
  ScriptedReply blanks = ScriptedReply::sse({delta("  "), delta("\n"), "[DONE]"});
  ScriptedReply padded = ScriptedReply::sse({delta("  "), delta("Hi"), delta("\n"), "[DONE]"});
  ScriptedReply error_object = ScriptedReply::sse({R"({"error":{"message":"overloaded"}})"});
  // "late" must not show up: the error object ends the reading even though more events follow it.
  ScriptedReply error_after_text =
      ScriptedReply::sse({delta("Hel"), R"({"error":{"message":"upstream timeout"}})", delta("late"), "[DONE]"});
  // Deltas cut by UTF-16 units: half an emoji in each.
  const auto raw_delta = [](std::string_view escaped) {
    // Writes the escape into the JSON as given. delta() takes ordinary text, and half of a
    // surrogate pair has no valid UTF-8 form to pass to it.
    return std::string(R"({"choices":[{"delta":{"content":")") + std::string(escaped) + R"("}}]})";
  };
  // D83D and DE00 together are U+1F600. The first half is held back, so the first delta is "Hello
  // " alone, and the joined emoji leads the second delta.
  ScriptedReply split_emoji =
      ScriptedReply::sse({raw_delta(R"(Hello \ud83d)"), raw_delta(R"(\ude00 world)"), "[DONE]"});
  // No second half comes before the end, so the held one goes out as U+FFFD in a delta of its own
  // and is stored that way too.
  ScriptedReply lone_half = ScriptedReply::sse({raw_delta(R"(Hi \ud83d)"), "[DONE]"});
  // One event over two data lines, lines ended by CR alone.
  ScriptedReply cr_multiline;
  cr_multiline.content_type = "text/event-stream";
  // The first chunk stops right after a CR, where a reader cannot yet tell whether a LF follows.
  // The two data lines are joined into one JSON document, and neither parses alone.
  cr_multiline.chunks = {"data: {\"choices\":\r",
                         R"(data: [{"delta":{"content":"Раз, "}}]})"
                         "\r\r",
                         "data: " + delta("два.") + "\r\rdata: [DONE]\r\r"};
  ScriptedReply error_string = ScriptedReply::sse({R"({"error":"Rate limit reached for this key"})"});
  ScriptedReply unterminated;
  unterminated.content_type = "text/event-stream";
  // "A" has its line end but no blank line after it, and is still delivered when the stream ends.
  // "B" has no line end and is dropped. The reply finishes as "done" without a "[DONE]".
  unterminated.chunks = {"data: " + delta("A") + "\n", "data: " + delta("B")};

  const std::vector<Case> cases = {
      {"UTF-8 split between chunks", split, {"delta:жизнь", "done:жизнь"}, true},
      {"error status before any text",
       ScriptedReply::body(429, R"({"error":{"message":"slow down"}})"),
       {"error:Слишком много запросов к nano-gpt, попробуйте позже (HTTP 429): slow down"},
       false},
      {"broken after some text", broken, {"delta:Hel", "error:*", "done:Hel"}, true},
      {"broken before any text", broken_early, {"error:*"}, false},
      {"only blanks", blanks, {"delta:  ", "delta:\n", "error:Модель вернула пустой ответ"}, false},
      {"blanks around text are trimmed when stored", padded, {"delta:  ", "delta:Hi", "delta:\n", "done:Hi"}, true},
      {"an error object in the stream is the service's error",
       error_object,
       {"error:Ошибка nano-gpt: overloaded"},
       false},
      {"an error object after some text ends the stream and keeps the text",
       error_after_text,
       {"delta:Hel", "error:Ошибка nano-gpt: upstream timeout", "done:Hel"},
       true},
      {"an emoji split between deltas joins",
       split_emoji,
       {"delta:Hello ", "delta:\U0001F600 world", "done:Hello \U0001F600 world"},
       true},
      {"a half left alone becomes U+FFFD", lone_half, {"delta:Hi ", "delta:\uFFFD", "done:Hi \uFFFD"}, true},
      {"the unterminated last line is not read", unterminated, {"delta:A", "done:A"}, true},
      {"an event over two lines ended by CR", cr_multiline, {"delta:Раз, ", "delta:два.", "done:Раз, два."}, true},
      {"an error given as a string", error_string, {"error:Ошибка nano-gpt: Rate limit reached for this key"}, false},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.fake.push_completion(c.reply);
    auto r = rig.session({rig.send("hi")});
    auto got = shape(stream_events(r));
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.events.size()) << c.name << "\n" << r.raw;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (c.events[i] == "error:*")
        EXPECT_TRUE(got[i].starts_with("error:Соединение прервано: ")) << c.name << ": " << got[i];
      else
        EXPECT_EQ(got[i], c.events[i]) << c.name;
    }
    // Holds for the failing cases too: once the user's message is stored, a service or stream
    // error is reported as an event, not as the command's error.
    EXPECT_EQ(answers(r).back(), json({{"ok", nullptr}})) << c.name;
    // The user's message always stays; the reply only when there was text.
    EXPECT_EQ(rig.messages().size(), c.stored ? 3u : 2u) << c.name;
  }
}

// Joins the text of the deltas regardless of how pacing has split it.
std::string joined_deltas(const std::vector<json>& events) {
  std::string all;
  for (const auto& e : events)
    if (e["type"] == "delta") all += e["text"].get<std::string>();
  return all;
}

// Runs with the default pacing. The pieces may be merged freely, but the joined text must equal
// what the service sent, in order and with nothing lost.
TEST(Generation, AFloodOfPiecesGoesOutInFewPacedDeltas) {
  Rig rig;
  std::vector<std::string> events;
  std::string full;
  for (int i = 0; i < 5000; ++i) {
    // The number makes each word different, so a lost, repeated or swapped piece shows in the
    // comparison.
    const std::string word = "слово" + std::to_string(i) + " ";
    events.push_back(delta(word));
    full += word;
  }
  events.push_back("[DONE]");
  rig.fake.push_completion(ScriptedReply::sse(events));
  auto r = rig.session({rig.send("hi")}, true);
  const auto sent = stream_events(r);
  ASSERT_FALSE(sent.empty());
  EXPECT_LT(sent.size(), 100u) << "one message per piece";
  EXPECT_EQ(joined_deltas(sent), full);
  EXPECT_EQ(sent.back()["type"], "done");
  // The last word ends with a space, so the stored text is one character shorter than the joined
  // deltas.
  EXPECT_EQ(rig.messages().back()["content"], std::string(utf8::trim(full)));
}

TEST(Generation, AReplyPastTheCapIsCutWithANote) {
  Rig rig;
  // The same line is 65 bytes long, because the last letter takes two. A cap counted in bytes
  // would cut earlier and fail the comparison.
  const std::string line = std::string(63, 'a') + "ж";  // 64 characters
  // A hundred lines more than the cap holds, so the reply is sure to run past it.
  std::vector<std::string> events(generation::kMaxReplyChars / 64 + 100, delta(line));
  events.push_back("[DONE]");
  rig.fake.push_completion(ScriptedReply::sse(events));
  auto r = rig.session({rig.send("hi")}, true);
  const auto sent = stream_events(r);
  const std::string note = "\n\nОтвет обрезан: слишком длинный";
  std::string expected;
  // The expected text is made of whole lines, which fits only while the cap is a multiple of 64. A
  // cap of another size would need a partial line here.
  for (std::size_t i = 0; i < generation::kMaxReplyChars / 64; ++i) expected += line;
  expected += note;
  EXPECT_EQ(joined_deltas(sent), expected);
  // Reaching the cap is a normal ending: "done" and no "error". The note is part of the reply, so
  // the deltas, the final event and the stored message all contain it.
  ASSERT_EQ(sent.back()["type"], "done");
  EXPECT_EQ(sent.back()["message"]["content"], expected);
  EXPECT_EQ(rig.messages().back()["content"], expected);
}

// The steps share one rig and build on each other: settings, messages and damaged tables stay in
// place for the steps after them.
TEST(Generation, PreparationFailures) {
  Rig rig;
  // A blank text: no event, nothing stored, null answer.
  auto r = rig.session({rig.send("   ")});
  EXPECT_TRUE(stream_events(r).empty());
  EXPECT_EQ(answers(r).back(), json({{"ok", nullptr}}));
  EXPECT_EQ(rig.messages().size(), 1u);

  // No model anywhere: an "error" event and nothing stored.
  r = rig.session({call("save_settings", {{"settings", {{"baseUrl", rig.fake.base_url()}}}}), rig.send("hi")});
  // Saving settings without chatModel drops the "m" that the rig had saved, which is how the model
  // goes missing here.
  EXPECT_EQ(shape(stream_events(r)), std::vector<std::string>{"error:Выберите модель для чата в настройках"});
  EXPECT_EQ(rig.messages().size(), 1u);

  // A chat model of blanks falls back to the global one.
  rig.sql("UPDATE chats SET model = '   '");
  rig.session({call("save_settings", {{"settings", {{"baseUrl", rig.fake.base_url()}, {"chatModel", "g"}}}})});
  rig.fake.push_completion(ScriptedReply::sse({delta("x"), "[DONE]"}));
  rig.session({rig.send("hi")});
  EXPECT_EQ(json::parse(rig.fake.requests().back().body)["model"], "g");

  // Unknown chat, continuation after the user's message.
  r = rig.session({call("send_message", {{"chatId", "nope"}, {"text", "x"}, {"onEvent", {{"__channel", 1}}}}),
                   rig.send("only mine"), rig.reply_call("continue_reply")});
  // Answer 0 belongs to the key, 1 to the unknown chat, 2 to the send and 3 to the continuation.
  // No reply is scripted for that send, so the chat ends with the user's message when
  // continue_reply runs.
  auto a = answers(r);
  EXPECT_EQ(a[1]["err"], "Чат не найден");
  EXPECT_EQ(a[3]["err"], "Продолжить можно после ответа персонажа");

  // A card that cannot be read ends the command with the parser's own text,
  // and a failed translation read with the database's, after the user's
  // message is stored: it stays.
  const std::size_t before = rig.messages().size();
  rig.sql("UPDATE characters SET raw_json = '{\"data\": '");
  r = rig.session({rig.send("kept")});
  a = answers(r);
  ASSERT_TRUE(a.back().contains("err")) << a.back();
  const std::string err = a.back()["err"];
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(err.starts_with("Повреждён JSON карточки")) << err;
  // This failure comes back as the command's "err" with no event, unlike the missing model above,
  // which is reported through the channel.
  EXPECT_TRUE(stream_events(r).empty());
  auto stored = rig.messages();
  ASSERT_EQ(stored.size(), before + 1);
  EXPECT_EQ(stored.back()["content"], "kept");

  // The card is made readable again so that the next send gets past it and fails at the
  // translations.
  rig.sql("UPDATE characters SET raw_json = '{\"name\": \"Aria\"}'");
  // Each session creates a missing table again: a table of the wrong shape stays.
  rig.sql("DROP TABLE translations");
  rig.sql("CREATE TABLE translations (character_id TEXT, lang TEXT)");
  a = answers(rig.session({rig.send("also kept")}));
  EXPECT_EQ(a.back()["err"], "no such column: field_path");
  auto conn = db::open(rig.db_path);
  auto last = conn->prepare("SELECT content FROM messages WHERE chat_id = ?1 ORDER BY rowid DESC LIMIT 1");
  last->bind(1, rig.chat_id);
  // A failed step and an empty result both become false here, so either one stops the test before
  // the column is read.
  ASSERT_TRUE(last->step().value_or(false));
  EXPECT_EQ(last->text(0), "also kept");
}

// The chat grows and shrinks through the steps: 3 messages, 3 after regenerate, 4 after the
// continuation, 3 after cutting back to the user's message, 1 after cutting at the greeting.
TEST(Generation, RegenerateContinueAndRegenerateMessage) {
  Rig rig;
  rig.fake.push_completion(ScriptedReply::sse({delta("first"), "[DONE]"}));
  rig.session({rig.send("hi")});
  ASSERT_EQ(rig.messages().size(), 3u);

  // regenerate replaces the last reply.
  rig.fake.push_completion(ScriptedReply::sse({delta("second"), "[DONE]"}));
  auto r = rig.session({rig.reply_call("regenerate")});
  EXPECT_EQ(shape(stream_events(r)), (std::vector<std::string>{"delta:second", "done:second"}));
  auto msgs = rig.messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[2]["content"], "second");
  // The request ended with the user's message: the old reply was gone.
  auto sent = request_messages(rig.fake.requests().back());
  // The last entry is the card's post-history text, so the newest chat message is second from the
  // end.
  EXPECT_EQ(sent[sent.size() - 2]["content"], "hi");

  // continue_reply adds a new message and asks to continue.
  rig.fake.push_completion(ScriptedReply::sse({delta("more"), "[DONE]"}));
  rig.session({rig.reply_call("continue_reply")});
  msgs = rig.messages();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[3]["content"], "more");
  sent = request_messages(rig.fake.requests().back());
  // The request to continue goes into the system prompt; no extra user message is made for it.
  EXPECT_NE(sent[0]["content"].get<std::string>().find("\n\n## Continuation\nContinue the scene"), std::string::npos);

  // regenerate_message on the user's message keeps it and drops the rest.
  const std::string user_id = msgs[1]["id"];
  rig.fake.push_completion(ScriptedReply::sse({delta("again"), "[DONE]"}));
  rig.session({rig.reply_call("regenerate_message", {{"messageId", user_id}})});
  msgs = rig.messages();
  // "second" and "more" are both gone: four messages are cut to the greeting and the user's text,
  // and the new reply makes three.
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[1]["id"], user_id);
  EXPECT_EQ(msgs[2]["content"], "again");

  // On an assistant message it drops that message too: the greeting here.
  const std::string greeting_id = msgs[0]["id"];
  rig.fake.push_completion(ScriptedReply::sse({delta("fresh"), "[DONE]"}));
  rig.session({rig.reply_call("regenerate_message", {{"messageId", greeting_id}})});
  msgs = rig.messages();
  // Nothing stands before the greeting, so the cut empties the chat and the new reply is its
  // single message.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]["content"], "fresh");

  // Checks before the cut.
  r = rig.session({rig.reply_call("regenerate_message", {{"messageId", "other-chat-message"}}),
                   call("save_settings", {{"settings", {{"baseUrl", rig.fake.base_url()}}}}),
                   rig.reply_call("regenerate_message", {{"messageId", msgs[0]["id"]}})});
  auto a = answers(r);
  EXPECT_EQ(a[1]["err"], "Сообщение не найдено");
  EXPECT_EQ(a[3]["err"], "Выберите модель для чата в настройках");
  // The message is still there, so the missing model was found before anything was deleted.
  EXPECT_EQ(rig.messages().size(), 1u);
}

// Follows the memory through its life: created, used and extended, discarded after an edit, and
// deleted when the chat is short again. The counts carry over from step to step, so changing the
// 44 changes the later numbers too.
TEST(Generation, MemoryRefreshOfALongChat) {
  Rig rig;
  // 44 short messages after the greeting: the window leaves some out.
  {
    auto c = db::open(rig.db_path);
    for (int i = 0; i < 44; ++i) {
      // All rows share one created_at, so it cannot order them; the expectations below rely on the
      // order of insertion. Even numbers are the user's and odd ones the character's.
      auto st =
          c->prepare("INSERT INTO messages (id, chat_id, role, content, created_at) VALUES (?1, ?2, ?3, ?4, 't')");
      st->bind(1, "x" + std::to_string(i)).bind(2, rig.chat_id).bind(3, i % 2 == 0 ? "user" : "assistant");
      st->bind(4, "реплика {{user}} " + std::to_string(i));
      ASSERT_TRUE(st->run().has_value());
    }
  }
  rig.fake.push_completion(ScriptedReply::sse({delta("ответ"), "[DONE]"}));
  // Scripted replies are taken in order, so the streamed answer must be pushed before the summary.
  // The refresh runs after the reply, within the same session.
  rig.fake.push_completion(ScriptedReply::completion("  Ария и Пользователь говорили о маяке.  "));
  rig.session({rig.send("hi")});
  ASSERT_EQ(rig.fake.request_count(), 2u);

  // 47 messages now: the refresh covers the 13 outside the 34-message window.
  const json summary_req = json::parse(rig.fake.requests()[1].body);
  EXPECT_EQ(summary_req["temperature"], 0.2);
  EXPECT_EQ(summary_req["max_tokens"], 800);
  EXPECT_FALSE(summary_req.contains("stream") && summary_req["stream"] == true);
  const auto& sys = summary_req["messages"][0]["content"].get_ref<const std::string&>();
  EXPECT_TRUE(sys.starts_with("You maintain a private long-term memory"));
  EXPECT_TRUE(sys.ends_with("under 350 words.\n\nWrite the memory in Russian."));
  const auto& user = summary_req["messages"][1]["content"].get_ref<const std::string&>();
  EXPECT_TRUE(
      user.starts_with("Conversation excerpt to summarize:\n\n[Ария]\nПривет, Пользователь! Я Ария.\n\n"
                       "[Пользователь]\nреплика Пользователь 0\n\n"))
      << user;
  // Thirteen messages are the greeting and numbers 0 to 11, so number 11, an odd one and thus the
  // character's, closes the excerpt.
  EXPECT_TRUE(user.ends_with("[Ария]\nреплика Пользователь 11\n\n\nWrite the memory now.")) << user;

  auto c = db::open(rig.db_path);
  auto st = c->prepare("SELECT summary, covered_count, model FROM chat_memory WHERE chat_id = ?1");
  st->bind(1, rig.chat_id);
  ASSERT_TRUE(st->step().value());
  // The summary is trimmed before it is stored; the scripted one has blanks on both sides.
  EXPECT_EQ(st->text(0), "Ария и Пользователь говорили о маяке.");
  EXPECT_EQ(st->integer(1), 13);
  EXPECT_EQ(st->text(2), "m");

  // The next reply sends the memory in place of the messages it covers.
  rig.fake.push_completion(ScriptedReply::sse({delta("ещё"), "[DONE]"}));
  rig.fake.push_completion(ScriptedReply::completion("Память, дополненная."));
  rig.session({rig.send("и дальше?")});
  ASSERT_EQ(rig.fake.request_count(), 4u);
  const auto sent = request_messages(rig.fake.requests()[2]);
  EXPECT_EQ(sent[1]["content"].get<std::string>().substr(0, 34), "## Memory of earlier conversation\n");
  // Number 12 is the fourteenth message, the first one outside the 13 covered, so there is neither
  // a gap nor an overlap between memory and messages.
  EXPECT_EQ(sent[2]["content"], "реплика Пользователь 12");

  auto memory_row = [&] {
    auto c = db::open(rig.db_path);
    auto st = c->prepare("SELECT summary, covered_count FROM chat_memory WHERE chat_id = ?1");
    st->bind(1, rig.chat_id);
    // No row gives a count of -1, which cannot be mistaken for a stored count.
    if (!st->step().value()) return std::pair<std::string, std::int64_t>{"", -1};
    return std::pair{st->text(0), st->integer(1)};
  };
  auto summary_user_text = [&](std::size_t i) {
    return json::parse(rig.fake.requests()[i].body)["messages"][1]["content"].get<std::string>();
  };

  // 49 messages: the still-matching memory of 13 is extended to 15 with only
  // the two new messages.
  EXPECT_EQ(summary_user_text(3),
            "EXISTING MEMORY:\nАрия и Пользователь говорили о маяке.\n\nNEW MESSAGES:\n"
            "[Пользователь]\nреплика Пользователь 12\n\n[Ария]\nреплика Пользователь 13\n\n\n\n"
            "Return the complete updated memory, merging the new messages into the existing memory.");
  // 49 messages less the window of 34 leave 15 covered. The summary is replaced by the merged
  // text, not appended to.
  EXPECT_EQ(memory_row(), (std::pair<std::string, std::int64_t>{"Память, дополненная.", 15}));

  // Editing a covered message: the next request goes without the memory, and
  // the refresh starts again from the first message with no summary.
  rig.sql("UPDATE messages SET content = 'изменено' WHERE id = 'x3'");
  rig.fake.push_completion(ScriptedReply::sse({delta("да"), "[DONE]"}));
  rig.fake.push_completion(ScriptedReply::completion("Заново."));
  rig.session({rig.send("правка")});
  ASSERT_EQ(rig.fake.request_count(), 6u);
  const auto without = request_messages(rig.fake.requests()[4]);
  EXPECT_EQ(without.size(), 42u);  // system, 40 messages, post-history
  EXPECT_FALSE(without[1]["content"].get<std::string>().starts_with("## Memory"));
  EXPECT_TRUE(summary_user_text(5).starts_with("Conversation excerpt to summarize:\n\n[Ария]\nПривет"))
      << summary_user_text(5);
  // The chat now has 51 messages, and 51 less 34 is 17.
  EXPECT_EQ(memory_row(), (std::pair<std::string, std::int64_t>{"Заново.", 17}));

  // Once the whole chat fits the window again, a refresh deletes the memory.
  rig.sql("DELETE FROM messages WHERE id LIKE 'x%'");
  rig.fake.push_completion(ScriptedReply::sse({delta("коротко"), "[DONE]"}));
  rig.session({rig.send("снова")});
  // One request and not two: with nothing outside the window the service is not asked for a
  // summary.
  EXPECT_EQ(rig.fake.request_count(), 7u);
  EXPECT_EQ(memory_row().second, -1);
}

// --- stops, in process ------------------------------------------------------

struct LiveRig {
  Rig rig;
  AppSession app{rig.dir.path()};
  // The rig's own runs kept the key in memory, so this session needs it stored again.
  LiveRig() { EXPECT_TRUE(app.call("set_api_key", {{"key", "sk-test"}}).ok); }
  // Returns at once with a future, leaving the test free to act while the command runs.
  std::future<Answer> send(std::string_view text) {
    return app.start("send_message", {{"chatId", rig.chat_id}, {"text", text}, {"onEvent", {{"__channel", 1}}}});
  }
  void stop() { EXPECT_TRUE(app.call("cancel_generation", {{"chatId", rig.chat_id}}).ok); }
};

TEST(Generation, StopMidStreamKeepsTheTextAndEndsAtOnce) {
  LiveRig live;
  ScriptedReply stalled = ScriptedReply::sse({delta("Hel")});
  stalled.stall_after_chunks = true;  // the server goes silent
  live.rig.fake.push_completion(stalled);
  auto answer = live.send("hi");
  // Waits for the first delta before stopping. An earlier stop could come before any text, and
  // then "done:Hel" would be absent.
  ASSERT_TRUE(live.app.wait_events(1));
  live.stop();
  // Ends without waiting for the silent server.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(answer.get().ok);
  // The text so far is stored and announced with "done" first; "cancelled" closes the list.
  EXPECT_EQ(shape(live.app.events()), (std::vector<std::string>{"delta:Hel", "done:Hel", "cancelled"}));
}

TEST(Generation, StopBeforeAnyTextSendsOnlyCancelled) {
  // Covers silence after the response has begun and silence before its headers: the stop has to
  // break off both kinds of waiting.
  for (bool before_headers : {false, true}) {
    LiveRig live;
    ScriptedReply silent;
    silent.content_type = "text/event-stream";
    silent.chunks = {": hello\n\n", ""};
    silent.stall_after_chunks = !before_headers;
    silent.stall_before_headers = before_headers;
    live.rig.fake.push_completion(silent);
    auto answer = live.send("hi");
    // No event will arrive to wait for, so the test waits until the fake service reports the
    // stall; by then the request is known to be in flight.
    ASSERT_TRUE(live.rig.fake.wait_for_stalls(1));
    live.stop();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << before_headers;
    EXPECT_EQ(shape(live.app.events()), std::vector<std::string>{"cancelled"}) << before_headers;
    // The greeting and the user's message remain; no empty reply is stored.
    EXPECT_EQ(live.app.call("get_chat", {{"id", live.rig.chat_id}}).value["messages"].size(), 2u);
    live.rig.fake.release();
  }
}

// Two replies of one chat overlap and the older finishes first. If its cleanup removed the newer
// one's token, the stop would reach nothing and the second command would hang on the silent
// server.
TEST(Generation, ASecondGenerationOfTheSameChatStaysStoppable) {
  LiveRig live;
  ScriptedReply quick = ScriptedReply::sse({delta("one"), "[DONE]"});
  // Keeps the first reply unfinished long enough for the second to start beside it.
  quick.delay_before_headers = std::chrono::milliseconds(400);
  ScriptedReply stalled = ScriptedReply::sse({delta("two")});
  stalled.stall_after_chunks = true;
  live.rig.fake.push_completion(quick);
  live.rig.fake.push_completion(stalled);
  auto first = live.send("a");
  // The first request must have arrived before the second is sent, or the two could swap their
  // scripted replies.
  ASSERT_TRUE(live.rig.fake.wait_for_requests(1));
  auto second = live.send("b");
  ASSERT_TRUE(live.rig.fake.wait_for_requests(2));
  // The first finishes and clears only its own token.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The third event guarantees that "two" has arrived, so the stop finds text to keep.
  ASSERT_TRUE(live.app.wait_events(3));  // one, done, two (in some order)
  live.stop();
  ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto events = shape(live.app.events());
  EXPECT_EQ(events.back(), "cancelled");
  // Counted, not compared by position, because the events of the two replies may interleave. The
  // stopped reply still keeps its text.
  EXPECT_EQ(std::count(events.begin(), events.end(), "done:two"), 1);
}

}  // namespace
}  // namespace vennic::testing
