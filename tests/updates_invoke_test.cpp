// The update and heartbeat commands through the real gate and dispatcher,
// pointed at a fake web host by the test override of the web host.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fake_web_host.h"
#include "invoke.h"
#include "net/web_host.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;
using test::FakeWebHost;
using test::run_invoke;
using test::ScriptedReply;

TEST(WebHostOverride, OnlyHttpsOrLoopbackHttpOrigins) {
  struct Case {
    const char* value;
    const char* accepted;  // nullptr: ignored
  };
  const Case cases[] = {
      {"https://example.org", "https://example.org"},
      {"https://example.org:8443/", "https://example.org:8443"},
      {"http://127.0.0.1:4321", "http://127.0.0.1:4321"},
      {"http://[::1]:80", "http://[::1]:80"},
      {"http://localhost", "http://localhost"},
      {"http://example.org", nullptr},
      {"http://127.0.0.1.evil.org", nullptr},
      {"http://127.0.0.1@evil.org", nullptr},
      {"http://localhost:99999999", nullptr},
      {"https://example.org/path", nullptr},
      {"https://", nullptr},
      {"ftp://127.0.0.1", nullptr},
      {"file:///etc", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = net::accepted_override(c.value);
    if (c.accepted == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.value;
    } else {
      EXPECT_EQ(got.value_or("<ignored>"), c.accepted) << c.value;
    }
  }
  EXPECT_TRUE(std::string(net::kBuiltInWebHost).starts_with("https://"));
}

class UpdateCommands : public ::testing::Test {
 protected:
  std::vector<json> run(const std::vector<std::string>& lines, const std::string& origin) {
    return test::answers(run_invoke(dir_.path(), lines, {"--memory-secrets"}, {{"VENNIC_TEST_WEB_HOST", origin}}));
  }
  test::TempDir dir_;
  FakeWebHost host_;
};

TEST_F(UpdateCommands, AnswerThroughTheOverrideAndIgnoreAPlainHttpHost) {
  host_.set("GET", "/updates/latest.json",
            ScriptedReply::body(200, R"({"version":"0.11.0","downloadUrl":"https://d","mandatory":true})"));
  host_.set("GET", "/updates/releases.json",
            ScriptedReply::body(200, R"({"releases":[{"version":"0.11.0","title":"T"},{"version":"0.1.0"}]})"));
  host_.set("POST", "/api/ping", ScriptedReply::body(200, ""));
  auto a = run({call_line("check_updates"), call_line("release_history"), call_line("send_heartbeat"),
                call_line("send_heartbeat")},
               host_.origin());
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0]["ok"]["latestVersion"], "0.11.0");
  EXPECT_EQ(a[0]["ok"]["required"], true);
  EXPECT_EQ(a[0]["ok"]["releases"].size(), 1u);
  EXPECT_EQ(a[1]["ok"].size(), 2u);
  EXPECT_EQ(a[2]["ok"], true);
  EXPECT_EQ(a[3]["ok"], false);
  EXPECT_EQ(host_.requests_to("/api/ping").size(), 1u);

  // A clear-text address off the loopback is ignored: the built-in host
  // (a reserved name that never resolves) is asked instead.
  const auto before = host_.requests().size();
  auto b = run({call_line("check_updates")}, "http://127.0.0.2:" + host_.origin().substr(17));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(b[0]["err"].get<std::string>().starts_with("Не удалось проверить обновления: ")) << b[0];
  EXPECT_EQ(host_.requests().size(), before);
}

TEST_F(UpdateCommands, DeletingSettingsAndKeyForgetsTheHeartbeat) {
  host_.set("POST", "/api/ping", ScriptedReply::body(200, ""));
  auto a = run({call_line("send_heartbeat"), call_line("delete_all_settings_and_key")}, host_.origin());
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]["ok"], true);
  EXPECT_TRUE(a[1].contains("ok")) << a[1];
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/install-id"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/last-ping"));
  // The next start is a first run again: a new id, a new heartbeat today.
  auto b = run({call_line("send_heartbeat")}, host_.origin());
  EXPECT_EQ(b[0]["ok"], true);
  EXPECT_EQ(host_.requests_to("/api/ping").size(), 2u);
}

}  // namespace
}  // namespace vennic
