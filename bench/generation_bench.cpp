// Reply generation benchmarks.
//
// BM_BuildMessages: prompt assembly for a chat of 10,000 messages whose card
// has a lorebook of 500 entries (some keys hit the newest messages).
//
// BM_ChunkToDelta: the back end's added latency per streamed piece. A raw
// loopback server writes one SSE chunk at a time; the time runs from just
// before write() until the dispatcher hands the matching "delta" event to
// the channel sink (the real command, client, reader and dispatcher, in
// process). The next chunk is written only after the previous delta
// arrived, so each sample is one chunk's own path; the deltas' pacing is
// off (interval 0), or a sample would measure the pacing interval. The
// "median_us" counter is the median over all samples.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "app_session.h"
#include "chat/prompt.h"
#include "generation/generation.h"
#include "invoke.h"
#include "models/base64.h"
#include "png_builder.h"

namespace {

using namespace vennic;

void BM_BuildMessages(benchmark::State& state) {
  std::vector<models::Message> messages;
  messages.reserve(10'000);
  for (int i = 0; i < 10'000; ++i)
    messages.push_back({"id" + std::to_string(i), i % 2 ? "assistant" : "user",
                        "*{{char}} смотрит на {{user}}.* Сообщение номер " + std::to_string(i) +
                            " о маяке, шторме и ключе-" + std::to_string(i % 700),
                        "t"});
  card::CardView card;
  card.name = "Ария";
  card.description = "{{char}} хранит маяк.";
  for (int i = 0; i < 500; ++i) {
    card::LoreEntry e;
    e.keys = {"ключ-" + std::to_string(i), "word" + std::to_string(i)};
    e.content = "Запись мира номер " + std::to_string(i) + std::string(40, '.');
    e.insertion_order = i % 17;
    card.lore.push_back(e);
  }
  chat::UserProfile profile;
  models::ChatSettings chat;
  for (auto _ : state) {
    const chat::PromptInput in{card, profile, chat, messages, "Russian", false, std::nullopt};
    auto out = chat::build_messages(in);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BuildMessages)->Unit(benchmark::kMicrosecond);

// One accepted connection of a hand-written HTTP/1.1 server on 127.0.0.1.
class RawServer {
 public:
  RawServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RawServer() {
    if (conn_fd_ >= 0) ::close(conn_fd_);
    ::close(listen_fd_);
  }
  [[nodiscard]] int port() const { return port_; }

  // Accepts, reads the request head and body, sends the streaming head.
  bool accept_request() {
    conn_fd_ = ::accept(listen_fd_, nullptr, nullptr);
    if (conn_fd_ < 0) return false;
    int one = 1;
    ::setsockopt(conn_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string in;
    char buf[65536];
    std::size_t need = std::string::npos;
    while (true) {
      const auto n = ::read(conn_fd_, buf, sizeof buf);
      if (n <= 0) return false;
      in.append(buf, static_cast<std::size_t>(n));
      const auto head_end = in.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      if (need == std::string::npos) {
        std::string lower = in.substr(0, head_end);
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const auto cl = lower.find("content-length:");
        need = head_end + 4 + (cl == std::string::npos ? 0 : std::stoul(lower.substr(cl + 15)));
      }
      if (in.size() >= need) break;
    }
    return send_raw("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
  }
  bool send_chunk(const std::string& data) {
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", data.size());
    return send_raw(std::string(head) + data + "\r\n");
  }
  bool finish() { return send_raw("0\r\n\r\n"); }

 private:
  bool send_raw(const std::string& s) {
    return ::write(conn_fd_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }
  int listen_fd_ = -1;
  int conn_fd_ = -1;
  int port_ = 0;
};

void BM_ChunkToDelta(benchmark::State& state) {
  generation::set_delta_interval(std::chrono::milliseconds(0));
  testing::TempDir dir;
  RawServer server;
  testing::AppSession app(dir.path());
  const std::string png_path = dir.path() + "/aria.png";
  const auto png =
      testing::make_png({testing::ihdr_chunk(), testing::text_chunk("chara", base64::encode(R"({"name":"Ария"})")),
                         testing::idat_chunk(), testing::iend_chunk()});
  std::ofstream(png_path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v1";
  (void)app.call("set_api_key", {{"key", "sk-bench"}});
  (void)app.call("save_settings", {{"settings", {{"baseUrl", base}, {"chatModel", "m"}}}});
  const auto imported = app.call("import_cards", {{"paths", {png_path}}});
  const std::string character_id = imported.value[0]["character"]["id"];
  const std::string chat_id = app.call("create_chat", {{"characterId", character_id}}).value["chat"]["id"];

  std::mutex m;
  std::condition_variable cv;
  std::uint64_t deltas = 0;
  std::chrono::steady_clock::time_point received;
  app.on_channel = [&](const json::OrderedJson& msg) {
    if (msg["type"] != "delta") return;
    const auto t = std::chrono::steady_clock::now();
    std::lock_guard lock(m);
    received = t;
    ++deltas;
    cv.notify_all();
  };

  std::atomic<bool> accepted{false};
  std::thread acceptor([&] { accepted = server.accept_request(); });
  auto answer = app.start("send_message", {{"chatId", chat_id}, {"text", "hi"}, {"onEvent", {{"__channel", 1}}}});
  acceptor.join();
  if (!accepted) {
    state.SkipWithError("no request");
    return;
  }

  std::vector<double> samples;
  std::uint64_t sent = 0;
  const std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"слово \"}}]}\n\n";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    server.send_chunk(event);
    ++sent;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return deltas >= sent; });
    const double us = std::chrono::duration<double, std::micro>(received - t0).count();
    samples.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  server.send_chunk("data: [DONE]\n\n");
  server.finish();
  answer.wait();
  app.drain();

  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) state.counters["median_us"] = samples[samples.size() / 2];
}
BENCHMARK(BM_ChunkToDelta)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
