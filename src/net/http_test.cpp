/*
 * Runs the client against FakeModelService, a server on the loopback address. A test queues its
 * scripted replies first and then sends: a followed redirect takes the reply queued after it. What
 * went out is judged from the requests the service recorded, what came back from the Response or
 * the Failure. Failures that loopback cannot produce are checked through common_cause alone, by
 * their curl codes.
 */
#include "net/http.h"

#include <fstream>
#include <optional>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "fake_model_service.h"

namespace vennic::net {
namespace {

using test::FakeModelService;
using test::ScriptedReply;

// The limit of 600 seconds keeps the time-out out of the way; the silent-server test makes its own
// client with 5 seconds.
std::shared_ptr<HttpClient> client() { return *HttpClient::create(std::chrono::seconds(600)); }

TEST(HttpClient, SendsNoHeaderOfCurlsOwn) {
  FakeModelService svc;
  svc.push_models(ScriptedReply::models({}));
  svc.push_completion(ScriptedReply::completion("x"));
  auto http = client();

  Request get;
  get.url = svc.base_url() + "/models";
  auto r1 = http->send(get);
  ASSERT_TRUE(r1.has_value()) << r1.error().message;
  EXPECT_EQ(r1->status(), 200);

  // A body above 1 KiB and above 1 MiB is where curl would add
  // "Expect: 100-continue"; no content type given means none is sent.
  Request post;
  // No header is set on the request, so whatever the service records beyond HTTP's own needs came
  // from the client or from curl.
  post.method = "POST";
  post.url = svc.base_url() + "/chat/completions";
  post.body = std::string(2 * 1024 * 1024, 'a');
  auto r2 = http->send(post);
  ASSERT_TRUE(r2.has_value()) << r2.error().message;
  // The reply is a JSON object that begins with {"choices", so the name stands at offset 2, after
  // the brace and the quote.
  EXPECT_EQ(r2->read_all().value().find("choices"), 2u);

  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& q : reqs) {
    // The streamed text is evaluated only when the check fails, that is when the header exists, so
    // dereferencing it there is sound.
    for (const char* name : {"Accept", "Expect", "Content-Type", "User-Agent", "Authorization", "Accept-Encoding"})
      EXPECT_FALSE(q.has_header(name)) << q.method << " carries " << name << ": " << *q.header(name);
  }
  EXPECT_EQ(reqs[1].body.size(), 2u * 1024 * 1024);
}

TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  const std::string path = ::testing::TempDir() + "/vennic-http-secret.txt";
  // The temporary stream closes at the end of the statement, which flushes the file before the
  // request could read it.
  std::ofstream(path) << "local secret";
  auto http = client();

  Request direct;
  direct.url = "file://" + path;
  auto r = http->send(direct);
  ASSERT_FALSE(r.has_value()) << "file:// must not be read";
  EXPECT_FALSE(r.error().cancelled());
  // The error text must not carry the file's contents either.
  EXPECT_EQ(r.error().message.find("local secret"), std::string::npos);

  // Nor through a redirect.
  FakeModelService svc;
  ScriptedReply to_file = ScriptedReply::body(302, "");
  to_file.headers = {{"Location", "file://" + path}};
  svc.push_models(to_file);
  Request via;
  via.url = svc.base_url() + "/models";
  auto rv = http->send(via);
  // Two outcomes are allowed: send fails on the refused redirect, or a response comes back whose
  // body fails or lacks the file's text. Only the leak itself is an error.
  if (rv.has_value()) {
    auto body = rv->read_all();
    EXPECT_TRUE(!body.has_value() || body->find("local secret") == std::string::npos);
  }

  // An http redirect is followed to the final response.
  ScriptedReply to_models = ScriptedReply::body(302, "");
  // The redirect leads back to the same path, so the second queued reply answers the second
  // request.
  to_models.headers = {{"Location", svc.base_url() + "/models"}};
  svc.push_models(to_models);
  svc.push_models(ScriptedReply::models({{"m", "o"}}));
  auto rf = http->send(via);
  ASSERT_TRUE(rf.has_value()) << rf.error().message;
  EXPECT_EQ(rf->status(), 200);
  EXPECT_NE(rf->read_all().value().find("\"m\""), std::string::npos);
}

TEST(HttpClient, RefusesHeaderInjection) {
  FakeModelService svc;
  auto http = client();
  // The values cover CR LF, a lone LF and a lone CR, since any of them could end a header line
  // early.
  for (const char* value : {"Bearer a\r\nX-Evil: 1", "Bearer a\nb", "a\rb"}) {
    Request req;
    req.url = svc.base_url() + "/models";
    req.headers = {{"Authorization", value}};
    auto r = http->send(req);
    ASSERT_FALSE(r.has_value()) << value;
    EXPECT_EQ(r.error().message.find("Bearer"), std::string::npos) << "the value must not be echoed";
  }
  // A count of zero shows that the refusal comes before anything is sent, not after the server has
  // seen a request.
  EXPECT_EQ(svc.request_count(), 0u);
}

TEST(HttpClient, CommonFailuresHaveRussianCausesAndOthersKeepCurls) {
  auto http = client();
  std::string closed;
  {
    // The service is destroyed at the end of this block while its origin is kept, so the address
    // has no listener and the connection is refused.
    FakeModelService gone;
    closed = gone.origin();
  }
  FakeModelService plain;
  // The server expects clear-text HTTP, so the TCP connection succeeds and the failure arises in
  // the TLS handshake. That separates kCauseTls from kCauseNoAnswer.
  const std::string tls_to_plain = "https://127.0.0.1:" + std::to_string(plain.port());
  struct Case {
    std::string what;
    std::string url;
    std::string cause;  // the whole cause, or its start for curl's own texts
  } cases[] = {
      {"refused", closed + "/models", std::string(kCauseNoAnswer)},
      {"TLS spoken to a clear-text server", tls_to_plain + "/models", std::string(kCauseTls)},
      {"another failure", "ftp://127.0.0.1/x", "Protocol \"ftp\" not supported"},
  };
  for (const auto& c : cases) {
    Request req;
    req.url = c.url;
    auto r = http->send(req);
    ASSERT_FALSE(r.has_value()) << c.what;
    // A prefix is compared because curl's own description may go on after the words given here.
    EXPECT_TRUE(r.error().message.starts_with(c.cause)) << c.what << ": " << r.error().message;
  }
  // The failures a loopback test cannot cause, by their codes.
  struct Code {
    CURLcode code;
    std::optional<std::string_view> cause;
  } codes[] = {
      {CURLE_COULDNT_RESOLVE_HOST, kCauseHostNotFound},
      {CURLE_COULDNT_CONNECT, kCauseNoAnswer},
      {CURLE_OPERATION_TIMEDOUT, kCauseTimedOut},
      {CURLE_PEER_FAILED_VERIFICATION, kCauseTls},
      {CURLE_SSL_CACERT_BADFILE, kCauseTls},
      {CURLE_RECV_ERROR, kCauseDropped},
      {CURLE_GOT_NOTHING, kCauseDropped},
      {CURLE_URL_MALFORMAT, std::nullopt},
      {CURLE_TOO_MANY_REDIRECTS, std::nullopt},
  };
  // Comparing optionals covers both halves of the table: a listed cause must match, and a nullopt
  // entry such as CURLE_URL_MALFORMAT must yield no cause at all.
  for (const auto& c : codes) EXPECT_EQ(common_cause(c.code), c.cause) << curl_easy_strerror(c.code);
}

TEST(HttpClient, ReasonOfTheFinalStatusLine) {
  FakeModelService svc;
  // The redirect puts an earlier status line before the final one, so a reason kept from the first
  // response would show up here.
  ScriptedReply moved = ScriptedReply::body(302, "");
  moved.headers = {{"Location", svc.base_url() + "/models"}};
  svc.push_models(moved);
  svc.push_models(ScriptedReply::body(502, "<html></html>", "text/html"));
  Request req;
  req.url = svc.base_url() + "/models";
  // The test's only pointer to the client is a temporary that is gone after this statement, so the
  // response is used without it.
  auto r = client()->send(req);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status(), 502);
  EXPECT_EQ(r->reason(), "Bad Gateway");
}

TEST(HttpClient, AReadUntilATimeAnswersAnEmptyChunkWhileTheServerIsSilent) {
  FakeModelService svc;
  ScriptedReply reply = ScriptedReply::sse({ScriptedReply::delta_event("Hel")});
  // After the one scripted event the reply stays open and silent, which is the state the reads
  // below need.
  reply.stall_after_chunks = true;
  svc.push_completion(reply);
  // A read that waited for the silent server would end at this limit, failed.
  auto http = *HttpClient::create(std::chrono::seconds(5));
  Request post;
  post.method = "POST";
  post.url = svc.base_url() + "/chat/completions";
  post.body = "{}";
  auto r = http->send(post);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  std::string body;
  // A read may return an empty chunk or only part of the event, so the chunks are gathered until
  // "Hel" appears. At most 50 reads of 100 ms bound the wait to about 5 seconds.
  for (int i = 0; i < 50 && body.find("Hel") == std::string::npos; ++i) {
    auto chunk = r->next_chunk_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    ASSERT_TRUE(chunk.has_value() && chunk->has_value());
    body += **chunk;
  }
  ASSERT_NE(body.find("Hel"), std::string::npos);
  auto silent = r->next_chunk_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  ASSERT_TRUE(silent.has_value()) << silent.error().message;
  // Three outcomes are told apart: no outer value is a failure, no inner value is the end of the
  // body, and an empty string means nothing has arrived yet.
  ASSERT_TRUE(silent->has_value()) << "not the end of the body";
  EXPECT_EQ(**silent, "");
  // A time already past answers at once, as long as nothing waits.
  auto past = r->next_chunk_until(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  ASSERT_TRUE(past.has_value() && past->has_value());
  EXPECT_EQ(**past, "");
  svc.release();
}

}  // namespace
}  // namespace vennic::net
