#include "net/http.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fake_model_service.h"

namespace vennic::net {
namespace {

using test::FakeModelService;
using test::ScriptedReply;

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
  post.method = "POST";
  post.url = svc.base_url() + "/chat/completions";
  post.body = std::string(2 * 1024 * 1024, 'a');
  auto r2 = http->send(post);
  ASSERT_TRUE(r2.has_value()) << r2.error().message;
  EXPECT_EQ(r2->read_all().value().find("choices"), 2u);

  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& q : reqs) {
    for (const char* name : {"Accept", "Expect", "Content-Type", "User-Agent", "Authorization", "Accept-Encoding"})
      EXPECT_FALSE(q.has_header(name)) << q.method << " carries " << name << ": " << *q.header(name);
  }
  EXPECT_EQ(reqs[1].body.size(), 2u * 1024 * 1024);
}

TEST(HttpClient, OnlyHttpAndHttpsAreSpoken) {
  const std::string path = ::testing::TempDir() + "/vennic-http-secret.txt";
  std::ofstream(path) << "local secret";
  auto http = client();

  Request direct;
  direct.url = "file://" + path;
  auto r = http->send(direct);
  ASSERT_FALSE(r.has_value()) << "file:// must not be read";
  EXPECT_FALSE(r.error().cancelled());
  EXPECT_EQ(r.error().message.find("local secret"), std::string::npos);

  // Nor through a redirect.
  FakeModelService svc;
  ScriptedReply to_file = ScriptedReply::body(302, "");
  to_file.headers = {{"Location", "file://" + path}};
  svc.push_models(to_file);
  Request via;
  via.url = svc.base_url() + "/models";
  auto rv = http->send(via);
  if (rv.has_value()) {
    auto body = rv->read_all();
    EXPECT_TRUE(!body.has_value() || body->find("local secret") == std::string::npos);
  }

  // An http redirect is followed to the final response.
  ScriptedReply to_models = ScriptedReply::body(302, "");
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
  for (const char* value : {"Bearer a\r\nX-Evil: 1", "Bearer a\nb", "a\rb"}) {
    Request req;
    req.url = svc.base_url() + "/models";
    req.headers = {{"Authorization", value}};
    auto r = http->send(req);
    ASSERT_FALSE(r.has_value()) << value;
    EXPECT_EQ(r.error().message.find("Bearer"), std::string::npos) << "the value must not be echoed";
  }
  EXPECT_EQ(svc.request_count(), 0u);
}

}  // namespace
}  // namespace vennic::net
