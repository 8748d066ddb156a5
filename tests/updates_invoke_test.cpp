// The update and heartbeat commands through the real gate and dispatcher,
// pointed at a fake web host by the test override of the web host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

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
  // counts, which in a default build is none.
  const auto before = host_.requests().size();
  auto b = run({call_line("check_updates")}, "http://127.0.0.2:" + host_.origin().substr(17));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]["err"], "Сайт обновлений не задан при сборке") << b[0];
  EXPECT_EQ(host_.requests().size(), before);
}

// Counts the connections made to a port on 127.0.0.1, each closed at once.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr_.sin_family = AF_INET;
    addr_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr_;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr_), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len) != 0)
      throw std::runtime_error("loopback listener: cannot listen");
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        sockaddr_in peer{};
        socklen_t peer_len = sizeof peer;
        const int c = ::accept(fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len);
        if (c < 0) continue;
        ::close(c);
        std::lock_guard lock(mutex_);
        if (ntohs(peer.sin_port) == marker_port_)
          marker_seen_ = true;
        else
          ++connections_;
        changed_.notify_all();
      }
    });
  }
  ~LoopbackListener() {
    thread_.request_stop();
    thread_.join();
    ::close(fd_);
  }
  [[nodiscard]] std::string address() const { return "http://127.0.0.1:" + std::to_string(ntohs(addr_.sin_port)); }

  // The connections so far, every one made before this call included: a
  // marker connection of our own is accepted after all of them.
  [[nodiscard]] int connections() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof own;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&own), len) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&own), &len) != 0)
      throw std::runtime_error("loopback listener: no marker socket");
    {
      std::lock_guard lock(mutex_);
      marker_port_ = ntohs(own.sin_port);
      marker_seen_ = false;
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) != 0)
      throw std::runtime_error("loopback listener: marker cannot connect");
    std::unique_lock lock(mutex_);
    const bool seen = changed_.wait_for(lock, std::chrono::seconds(30), [this] { return marker_seen_; });
    ::close(s);
    if (!seen) throw std::runtime_error("loopback listener: marker never accepted");
    return connections_;
  }

 private:
  int fd_ = -1;
  sockaddr_in addr_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  int connections_ = 0;
  int marker_port_ = -1;
  bool marker_seen_ = false;
  std::jthread thread_;
};

// A default build names a reserved host that never resolves as its web
// host: it sends nothing there. Every request is steered through a proxy
// on the loopback, so one sent to any host would reach the listener.
TEST(DefaultWebHost, SendsNoUpdateOrHeartbeatRequest) {
  if (!net::is_unset_origin(net::kBuiltInWebHost)) GTEST_SKIP() << "built with a web host (-DVENNIC_WEB_HOST)";
  LoopbackListener proxy;
  test::TempDir dir;
  const auto via_proxy = [&](const std::string& override_value) {
    return test::answers(
        run_invoke(dir.path(), {call_line("check_updates"), call_line("release_history"), call_line("send_heartbeat")},
                   {"--memory-secrets"},
                   {{"VENNIC_TEST_WEB_HOST", override_value},
                    {"https_proxy", proxy.address()},
                    {"HTTPS_PROXY", proxy.address()},
                    {"http_proxy", proxy.address()},
                    {"ALL_PROXY", proxy.address()},
                    {"no_proxy", ""},
                    {"NO_PROXY", ""}}));
  };
  auto a = via_proxy("");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0]["err"], "Сайт обновлений не задан при сборке");
  EXPECT_EQ(a[1]["err"], "Сайт обновлений не задан при сборке");
  EXPECT_EQ(a[2]["ok"], false);
  // An override under the reserved name is no host either.
  a = via_proxy("https://updates.vennic.invalid");
  EXPECT_EQ(a.at(0)["err"], "Сайт обновлений не задан при сборке");
  EXPECT_EQ(proxy.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/install-id"));

  // The proxy does see a request to a host that can exist (the proxy, on
  // the loopback, is the only address contacted).
  a = via_proxy("https://example.com");
  EXPECT_TRUE(a.at(0)["err"].get<std::string>().starts_with("Не удалось проверить обновления: ")) << a[0];
  EXPECT_GT(proxy.connections(), 0);
}

TEST(DefaultWebHost, ReservedNamesAreNoOrigin) {
  for (const char* unset : {"", "https://updates.vennic.invalid", "https://UPDATES.VENNIC.INVALID.", "https://invalid",
                            "https://x.invalid:8443", "http://a.invalid/"})
    EXPECT_TRUE(net::is_unset_origin(unset)) << unset;
  for (const char* set :
       {"https://vennic.app", "http://127.0.0.1:4321", "https://invalid.example", "https://x.invalidate"})
    EXPECT_FALSE(net::is_unset_origin(set)) << set;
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
