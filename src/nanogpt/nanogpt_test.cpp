/*
 * Runs the client over real HTTP against a local fake service, and calls the text helpers directly
 * where no request is needed. A test queues its scripted replies first, makes its calls, then
 * compares the answers or error texts and, where it matters, the requests the fake recorded.
 * Replies can pause, break off or fall silent, which is how dropped streams, the time limit and
 * cancellation are brought about. For cancellation a helper thread fires the token while the call
 * is waiting, and the time until the call returns is measured.
 */
#include "nanogpt/nanogpt.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake_model_service.h"
#include "nanogpt/vision.h"

namespace vennic::nanogpt {
namespace {

using test::FakeModelService;
using test::ScriptedReply;
using namespace std::chrono_literals;

// The default limit is long enough to stay out of the way of the other tests; the stalled-stream
// test passes one second to make it strike.
std::shared_ptr<net::HttpClient> client(std::chrono::seconds limit = std::chrono::seconds(600)) {
  auto c = net::HttpClient::create(limit);
  EXPECT_TRUE(c.has_value());
  return *c;
}

// Stands in wherever the content of the messages has no bearing on the result.
const std::vector<ApiMessage> kPing = {ApiMessage::make("user", "ping")};

// Cancels a token after a delay on another thread and remembers when.
class Canceller {
 public:
  // The token is copied into the thread, so the tests depend on copies sharing one cancelled
  // state: firing this copy must reach the token given to the client.
  Canceller(models::CancelToken token, std::chrono::milliseconds delay)
      : thread_([this, token, delay]() mutable {
          std::this_thread::sleep_for(delay);
          // Stored before the token fires, so a call ended by the cancellation finds the time
          // already set and the measured delay is never too short.
          fired_at_.store(std::chrono::steady_clock::now().time_since_epoch().count());
          token.cancel();
        }) {}

  // Time from the cancellation until now.
  [[nodiscard]] std::chrono::steady_clock::duration since_fired() const {
    // Meant to be asked after the cancelled call has returned. Before the thread has stored its
    // time the field is 0 and the result counts from the clock's epoch.
    const auto now = std::chrono::steady_clock::now();
    return now - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(fired_at_.load()));
  }

 private:
  // Written by the thread and read by the test, hence atomic. It must stay declared above thread_:
  // members are built in this order, so it exists before the thread starts, and destroyed in
  // reverse, so it outlives the thread.
  std::atomic<std::chrono::steady_clock::duration::rep> fired_at_{0};
  // A jthread joins when destroyed, so a Canceller going out of scope waits for its thread to
  // finish.
  std::jthread thread_;
};

// The fake stays silent until the test ends and the client's own limit is ten
// minutes, so a cancellation answer within this bound can only come from the
// cancellation itself. The bound is generous so a loaded machine does not flake.
constexpr auto kLongBeforeTheServer = 10s;

// The first case needs the spaces removed before the slashes; " /// " shows that an address made
// of nothing else counts as not configured.
TEST(NanogptBaseUrl, TrimsAndFallsBackToTheEndpoint) {
  struct Case {
    const char* configured;
    std::string expected;
  } cases[] = {
      {"  http://h:1/api/v1//  ", "http://h:1/api/v1"},
      {"http://h/x", "http://h/x"},
      {"", std::string(kDefaultEndpoint)},
      {" \t\n", std::string(kDefaultEndpoint)},
      {"/", std::string(kDefaultEndpoint)},
      {" /// ", std::string(kDefaultEndpoint)},
  };
  for (const auto& c : cases) EXPECT_EQ(base_url(c.configured), c.expected) << '"' << c.configured << '"';
  EXPECT_EQ(kDefaultEndpoint, "https://nano-gpt.com/api/v1");
}

// Two calls are made, and the second is the one whose request is checked in detail.
TEST(NanogptComplete, SendsTheExactWholeRequestAndKeepsTheAnswerUntrimmed) {
  FakeModelService svc;
  // The answer path is a JSON pointer: "0" also names an object's member.
  svc.push_completion(ScriptedReply::body(200, R"({"choices":{"0":{"message":{"content":"ok"}}}})"));
  svc.push_completion(ScriptedReply::completion("  Привет \n"));
  auto http = client();
  const std::vector<ApiMessage> messages = {ApiMessage::make("system", "S"), ApiMessage::make("user", "U \"q\"")};
  EXPECT_EQ(complete(*http, svc.base_url(), "k", "m", kPing, 0.2, 8).value_or("error"), "ok");
  // The padding shows what is normalised and what is not: the extra slashes and the spaces round
  // the key disappear, while the model id keeps its spaces.
  auto r = complete(*http, base_url(svc.base_url() + "//"), "  sk-secret \n", " my model ", messages, 0.25, 4000);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "  Привет \n");

  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Index 1 is the request with the padded arguments, as the fake lists requests in the order they
  // came.
  const auto& q = reqs[1];
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.path, "/api/v1/chat/completions");
  EXPECT_EQ(q.header("Authorization"), "Bearer sk-secret");
  EXPECT_EQ(q.header("Content-Type"), "application/json");
  // Accept belongs to streamed requests. The other two are headers that HTTP libraries may add by
  // themselves, and the client must not let them through.
  EXPECT_FALSE(q.has_header("Accept"));
  EXPECT_FALSE(q.has_header("Expect"));
  EXPECT_FALSE(q.has_header("User-Agent"));
  // Compared byte for byte, which pins the sorted keys, the compact form and the escaped quotes.
  EXPECT_EQ(q.body,
            R"({"max_tokens":4000,"messages":[{"content":"S","role":"system"},{"content":"U \"q\"","role":"user"}],)"
            R"("model":" my model ","stream":false,"temperature":0.25})");
}

// D83D is the first half of a pair and DE00 the second. Alone, either becomes U+FFFD; together
// they are U+1F600 and must come through whole.
TEST(NanogptComplete, HalfASurrogatePairAloneBecomesAReplacementCharacter) {
  FakeModelService svc;
  auto http = client();
  const models::CancelToken token;
  struct Case {
    const char* content;  // as escaped in the answer's JSON
    const char* answer;
  } cases[] = {
      {R"(Hi \ud83d)", "Hi \uFFFD"},
      {R"(\ude00 there)", "\uFFFD there"},
      {R"(\ud83d\ude00 whole)", "\U0001F600 whole"},
  };
  for (const auto& c : cases) {
    // The content goes in as raw JSON source, so the service receives the escapes and not
    // characters already decoded.
    const std::string body = std::string(R"({"choices":[{"message":{"content":")") + c.content + R"("}}]})";
    svc.push_completion(ScriptedReply::body(200, body));
    EXPECT_EQ(complete(*http, svc.base_url(), "k", "m", kPing, 0.2, 8).value_or("error"), c.answer) << body;
    // One queued reply serves one request, so the body is queued again for the vision call, which
    // has to follow the same rule.
    svc.push_completion(ScriptedReply::body(200, body));
    EXPECT_EQ(complete_vision_cancellable(*http, svc.base_url(), "k", "m", "QUJD", "p", 8, token).value_or("error"),
              c.answer)
        << body;
  }
}

TEST(NanogptChat, StreamedRequestHandsOutChunksAsTheyArrive) {
  FakeModelService svc;
  // "Ж" is D0 96: the first chunk ends inside it.
  const std::string text = "data: {\"x\":\"Ж\"}\n\ndata: [DONE]\n\n";
  // The search finds the D0 byte; adding 1 keeps it in the first chunk and leaves 96 to open the
  // second.
  const std::size_t cut = text.find("\xD0") + 1;
  ScriptedReply reply;
  reply.content_type = "text/event-stream";
  reply.chunks = {text.substr(0, cut), text.substr(cut)};
  // The pause keeps the two pieces from arriving together and being read as one chunk.
  reply.delay_between_chunks = 50ms;
  svc.push_completion(reply);

  auto http = client();
  auto resp = chat(*http, svc.base_url(), "k", "m", kPing, 0.85, 900, true);
  ASSERT_TRUE(resp.has_value()) << resp.error();
  EXPECT_EQ(resp->status(), 200);
  std::vector<std::string> chunks;
  // A read has three outcomes: a failure, an empty optional at the clean end, or a chunk of bytes.
  for (;;) {
    auto c = resp->next_chunk();
    ASSERT_TRUE(c.has_value()) << c.error().message;
    if (!*c) break;
    chunks.push_back(**c);
  }
  // Exactly two chunks means the client neither joined them nor held back the incomplete
  // character.
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], text.substr(0, cut));
  EXPECT_EQ(chunks[0] + chunks[1], text);

  const auto q = svc.requests().at(0);
  EXPECT_EQ(q.header("Accept"), "text/event-stream");
  EXPECT_NE(q.body.find(R"("stream":true)"), std::string::npos) << q.body;
}

// The bytes sent before the break must reach the caller, and the break must then show up as a
// failure and not as the end of the stream.
TEST(NanogptChat, BrokenStreamKeepsTheBytesBeforeTheFailure) {
  FakeModelService svc;
  ScriptedReply reply = ScriptedReply::sse({ScriptedReply::delta_event("Hel")});
  reply.break_after_chunks = true;
  svc.push_completion(reply);
  auto http = client();
  auto resp = chat(*http, svc.base_url(), "k", "m", kPing, 0.85, 900, true);
  ASSERT_TRUE(resp.has_value()) << resp.error();
  std::string got;
  std::optional<net::Failure> failure;
  for (;;) {
    auto c = resp->next_chunk();
    if (!c) {
      failure = c.error();
      break;
    }
    if (!*c) break;
    got += **c;
  }
  EXPECT_NE(got.find("Hel"), std::string::npos);
  ASSERT_TRUE(failure.has_value()) << "a dropped chunked stream must not look like a clean end";
  // A dropped connection must not pass for a cancellation, because callers show a different text
  // for each.
  EXPECT_FALSE(failure->cancelled());
  EXPECT_EQ(failure->message, net::kCauseDropped);
}

TEST(NanogptChat, ArgumentChecksSendNothing) {
  FakeModelService svc;
  auto http = client();
  // Both arguments are blank here, which settles that the model is checked first.
  EXPECT_EQ(complete(*http, svc.base_url(), " ", "\t", kPing, 0.2, 8).error(), kNoModel);
  EXPECT_EQ(complete(*http, svc.base_url(), " \n", "m", kPing, 0.2, 8).error(), kNoKey);
  EXPECT_EQ(chat(*http, svc.base_url(), "", "m", kPing, 0.2, 8, true).error(), kNoKey);
  // The fake saw no connection turn into a request, so the refusals came before sending.
  EXPECT_EQ(svc.request_count(), 0u);
}

// Most rows go through complete, so the status, the content type and the body reach status_error
// by way of a real response.
TEST(NanogptCheck, StatusTitlesAndDetails) {
  // Plain letters and no markup in spite of the name: this is the long text body that gets cut to
  // 240 characters.
  const std::string html(1000, 'h');
  std::string long_ru;
  // The letter takes two bytes in UTF-8, so the 480 bytes expected below are 240 characters. A
  // limit counted in bytes would fail that row.
  for (int i = 0; i < 300; ++i) long_ru += "ы";
  const std::string nginx_502 =
      "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>"
      "\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
  // "<title>" is 7 bytes and the letters take two each, so substr(7, 600) is the first 300 letters
  // of the title.
  std::string long_title = "<title>";
  for (int i = 0; i < 400; ++i) long_title += "ж";
  struct Case {
    int status;
    std::string body;
    std::string expected;
    // Rows that leave this out are sent as JSON, even those whose body is plain text; the HTML
    // rows name their own type.
    std::string content_type = "application/json";
  } cases[] = {
      {401, R"({"error": {"message": "bad key"}})", "Неверный API-ключ nano-gpt (HTTP 401): bad key"},
      {402, R"({"error": {"message": "pay"}})", "На балансе nano-gpt недостаточно средств (HTTP 402): pay"},
      {403, R"({"message": "no access"})", "Доступ к модели запрещён (HTTP 403): no access"},
      {429, "", "Слишком много запросов к nano-gpt, попробуйте позже (HTTP 429)"},
      {503, "", "Сервер nano-gpt временно недоступен (HTTP 503)"},
      {500, "oops", "Сервер nano-gpt временно недоступен (HTTP 500): oops"},
      {599, "", "Сервер nano-gpt временно недоступен (HTTP 599)"},
      {404, "", "Ошибка nano-gpt (HTTP 404)"},
      {499, R"({"error":{"message":"  spaced  "}})", "Ошибка nano-gpt (HTTP 499):   spaced  "},
      // A number under /error/message falls back to "message".
      {400, R"({"error":{"message":5},"message":"top"})", "Ошибка nano-gpt (HTTP 400): top"},
      // Neither is a string: the body text itself.
      {400, R"({"error":{"message":5}})", R"(Ошибка nano-gpt (HTTP 400): {"error":{"message":5}})"},
      {502, html, "Сервер nano-gpt временно недоступен (HTTP 502): " + html.substr(0, 240)},
      {400, long_ru, "Ошибка nano-gpt (HTTP 400): " + long_ru.substr(0, 480)},
      // A blank detail drops the colon part.
      {401, R"({"error":{"message":"   "}})", "Неверный API-ключ nano-gpt (HTTP 401)"},
      {400, " \n ", "Ошибка nano-gpt (HTTP 400)"},
      // An error given as a string reads like the object form.
      {429, R"({"error":"Rate limit reached for this key"})",
       "Слишком много запросов к nano-gpt, попробуйте позже (HTTP 429): Rate limit reached for this key"},
      // No message is shown longer than 300 characters.
      {400, R"({"error":{"message":")" + long_ru + long_ru + R"("}})", "Ошибка nano-gpt (HTTP 400): " + long_ru},
      // HTML pages: the title, never markup, by content type or first character.
      {502, nginx_502, "nano-gpt недоступен (HTTP 502): 502 Bad Gateway", "text/html"},
      {502, nginx_502, "nano-gpt недоступен (HTTP 502): 502 Bad Gateway", "text/plain"},
      {401, " \n<!DOCTYPE html><html><head><TITLE>\n  Вход &amp; <b>доступ</b>\n</TITLE>",
       "nano-gpt недоступен (HTTP 401): Вход & доступ", "application/octet-stream"},
      {504, "Gateway timed out", "nano-gpt недоступен (HTTP 504): Gateway Timeout", "Text/HTML; charset=utf-8"},
      {503, "<p>busy</p>", "nano-gpt недоступен (HTTP 503): Service Unavailable", "application/xhtml+xml"},
      {502, long_title + "</title>", "nano-gpt недоступен (HTTP 502): " + long_title.substr(7, 600), "text/html"},
  };
  FakeModelService svc;
  auto http = client();
  for (const auto& c : cases) {
    // Queued just before its request, so a row always gets its own reply.
    svc.push_completion(ScriptedReply::body(c.status, c.body, c.content_type));
    auto r = complete(*http, svc.base_url(), "k", "m", kPing, 0.2, 8);
    ASSERT_FALSE(r.has_value()) << c.status << " " << c.body;
    EXPECT_EQ(r.error(), c.expected) << c.status << " " << c.body;
  }
  // Invalid UTF-8 in an error body is shown with replacement characters.
  EXPECT_EQ(status_error(400, "a\xFF"), "Ошибка nano-gpt (HTTP 400): a\xEF\xBF\xBD");
  // A page without a title: the status line's reason as sent, else the
  // standard phrase, else nothing.
  EXPECT_EQ(status_error(502, "<html></html>", "text/html", "Proxy Down"),
            "nano-gpt недоступен (HTTP 502): Proxy Down");
  // A title of white space counts as missing, and with an empty reason as well the standard phrase
  // is what remains.
  EXPECT_EQ(status_error(502, "<html><title> </title>", "text/html", ""),
            "nano-gpt недоступен (HTTP 502): Bad Gateway");
  // No content type is given, so the "<" alone marks the body as HTML. Status 599 yields no
  // phrase, which leaves the title without a detail.
  EXPECT_EQ(status_error(599, "<html>", "", ""), "nano-gpt недоступен (HTTP 599)");
  // A stream's error message is cut the same way.
  EXPECT_EQ(in_stream_error(long_ru + long_ru), "Ошибка nano-gpt: " + long_ru);
}

TEST(NanogptComplete, FailureTexts) {
  auto http = client();
  {
    // A port with nobody listening.
    std::string closed;
    {
      // The fake is destroyed at the end of this block, so its address stays known while nothing
      // listens there any more.
      FakeModelService gone;
      closed = gone.base_url();
    }
    EXPECT_EQ(complete(*http, closed, "k", "m", kPing, 0.2, 8).error(),
              "Нет соединения с nano-gpt: сервер не отвечает");
    // The model list and the vision call must word a refused connection just as a chat does.
    EXPECT_EQ(list_models(*http, closed, "k").error(), "Нет соединения с nano-gpt: сервер не отвечает");
    EXPECT_EQ(complete_vision_cancellable(*http, closed, "k", "m", "QUJD", "p", 8, models::CancelToken()).error(),
              "Нет соединения с nano-gpt: сервер не отвечает");
  }
  FakeModelService svc;
  struct Case {
    ScriptedReply reply;
    std::string expected_prefix;
    // True compares the whole text. False asks for the prefix with some reason after it, leaving
    // the parser's wording open.
    bool exact;
  } cases[] = {
      {ScriptedReply::body(200, "not json", "text/plain"), std::string(kUnreadableAnswerPrefix), false},
      {ScriptedReply::body(200, R"({"a":1,"a":2})"), std::string(kUnreadableAnswerPrefix), false},
      {ScriptedReply::completion(" \n\t "), std::string(kEmptyAnswer), true},
      {ScriptedReply::body(200, R"({"choices":[{"message":{"content":null}}]})"), std::string(kEmptyAnswer), true},
      {ScriptedReply::body(200, R"({"choices":[{"message":{"content":7}}]})"), std::string(kEmptyAnswer), true},
      {ScriptedReply::body(200, R"({"choices":[]})"), std::string(kEmptyAnswer), true},
      {ScriptedReply::body(200, R"({"id":"x"})"), std::string(kEmptyAnswer), true},
      {ScriptedReply::body(200, R"([1,2])"), std::string(kEmptyAnswer), true},
  };
  // The second row is well-formed apart from a repeated key, which the strict parser refuses. The
  // rows that expect kEmptyAnswer parse without error but hold no usable string at the answer's
  // path.
  for (auto& c : cases) {
    svc.push_completion(c.reply);
    auto r = complete(*http, svc.base_url(), "k", "m", kPing, 0.2, 8);
    ASSERT_FALSE(r.has_value()) << c.reply.chunks.at(0);
    if (c.exact)
      EXPECT_EQ(r.error(), c.expected_prefix) << c.reply.chunks.at(0);
    else
      EXPECT_TRUE(r.error().starts_with(c.expected_prefix) && r.error().size() > c.expected_prefix.size()) << r.error();
  }
  // A body that breaks off while it is read whole.
  ScriptedReply broken;
  // Status 200 arrives first and the body breaks off later, so this is an unreadable answer and
  // not a connection error.
  broken.chunks = {R"({"choices":[{"message":)"};
  broken.break_after_chunks = true;
  svc.push_completion(broken);
  auto r = complete(*http, svc.base_url(), "k", "m", kPing, 0.2, 8);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with(kUnreadableAnswerPrefix)) << r.error();
}

TEST(NanogptComplete, FileAddressReadsNoFile) {
  auto http = client();
  auto r = complete(*http, "file:///etc", "k", "m", kPing, 0.2, 8);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with(kNetErrorPrefix)) << r.error();
}

// The token fires at three different points of a request, and each must give kCancelled and
// nothing else.
TEST(NanogptCompleteCancellable, CancellationEndsAtOnce) {
  auto http = client();
  struct Case {
    const char* what;
    ScriptedReply reply;
  };
  ScriptedReply silent_server;
  silent_server.stall_before_headers = true;
  ScriptedReply silent_body;
  // The JSON is left unfinished and the connection stays open, so the call is still reading when
  // the token fires.
  silent_body.chunks = {R"({"choices":)", ""};
  silent_body.stall_after_chunks = true;
  // Here the status is already known to be 500 when the read is interrupted. Without the token
  // check after `check` in chat, the server error would be reported in place of the cancellation.
  ScriptedReply silent_error_body;
  silent_error_body.status = 500;
  silent_error_body.chunks = {R"({"error":)", ""};
  silent_error_body.stall_after_chunks = true;
  Case cases[] = {{"waiting for the response", silent_server},
                  {"reading the body", silent_body},
                  {"reading an error body", silent_error_body}};
  for (auto& c : cases) {
    // A fresh fake for each row keeps a stalled reply from affecting the next one.
    FakeModelService svc;
    svc.push_completion(c.reply);
    models::CancelToken token;
    // The delay gives the call time to reach the wait named by the row before the token fires.
    Canceller canceller(token, 100ms);
    auto r = complete_cancellable(*http, svc.base_url(), "k", "m", kPing, 0.2, 8, token);
    // Taken straight after the call returns, before the assertions can add to it.
    const auto late = canceller.since_fired();
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), kCancelled) << c.what;
    EXPECT_LT(late, kLongBeforeTheServer) << c.what << ": the cancellation must not wait for the server";
  }
}

// One token is used throughout: a token that has not fired must not disturb a call, and once fired
// it stops later ones before they are sent.
TEST(NanogptCompleteCancellable, AnswersNormallyAndHonoursAnEarlierCancellation) {
  FakeModelService svc;
  svc.push_completion(ScriptedReply::completion("ok"));
  auto http = client();
  models::CancelToken token;
  EXPECT_EQ(complete_cancellable(*http, svc.base_url(), "k", "m", kPing, 0.2, 8, token).value(), "ok");
  token.cancel();
  EXPECT_EQ(complete_cancellable(*http, svc.base_url(), "k", "m", kPing, 0.2, 8, token).error(), kCancelled);
  // Argument checks come before the cancellation.
  EXPECT_EQ(complete_cancellable(*http, svc.base_url(), "k", " ", kPing, 0.2, 8, token).error(), kNoModel);
  // The first call is the one that reached the service; the cancelled one and the one without a
  // model sent nothing.
  EXPECT_EQ(svc.request_count(), 1u);
}

// The token is given to chat and fires long after chat has returned, so the response itself must
// go on watching it.
TEST(NanogptChat, CancellingASilentStreamEndsTheNextRead) {
  FakeModelService svc;
  ScriptedReply reply = ScriptedReply::sse({ScriptedReply::delta_event("Hel")});
  reply.stall_after_chunks = true;
  svc.push_completion(reply);
  auto http = client();
  models::CancelToken token;
  auto resp = chat(*http, svc.base_url(), "k", "m", kPing, 0.85, 900, true, &token);
  ASSERT_TRUE(resp.has_value()) << resp.error();
  // The available bytes are taken before the canceller starts, so that the next read has nothing
  // to return and is waiting when the token fires.
  auto first = resp->next_chunk();
  ASSERT_TRUE(first.has_value() && first->has_value());
  Canceller canceller(token, 100ms);
  auto next = resp->next_chunk();
  const auto late = canceller.since_fired();
  ASSERT_FALSE(next.has_value());
  EXPECT_TRUE(next.error().cancelled());
  EXPECT_LT(late, kLongBeforeTheServer) << "the cancellation must not wait for the next byte";
}

// The limit runs over the whole exchange and not just up to the headers: the response arrives in
// time, then the stalled body uses up the second.
TEST(NanogptChat, WholeRequestLimitCoversAStalledStream) {
  FakeModelService svc;
  ScriptedReply reply = ScriptedReply::sse({ScriptedReply::delta_event("a")});
  reply.stall_after_chunks = true;
  svc.push_completion(reply);
  auto http = client(std::chrono::seconds(1));
  auto resp = chat(*http, svc.base_url(), "k", "m", kPing, 0.85, 900, true);
  ASSERT_TRUE(resp.has_value()) << resp.error();
  std::optional<net::Failure> failure;
  // The number of reads is bounded so that a client which kept answering chunks would fail the
  // test and not hang it. A clean end also leaves the loop and fails below.
  for (int i = 0; i < 10 && !failure; ++i) {
    auto c = resp->next_chunk();
    if (!c)
      failure = c.error();
    else if (!*c)
      break;
  }
  ASSERT_TRUE(failure.has_value());
  // Running out of time has its own cause and must not be taken for a cancellation by the user.
  EXPECT_FALSE(failure->cancelled());
  EXPECT_EQ(failure->message, net::kCauseTimedOut);
}

}  // namespace
}  // namespace vennic::nanogpt
