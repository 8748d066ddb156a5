// Benchmarks of the desktop shell.
//
//   DISPLAY=:N build/bench/shell_bench
//
// - StartupToFirstPaint: from launching the program to the page's first
//   contentful paint (the page's own paint timing, on the wall clock).
// - BridgeRoundTrip: one call from the page through the bridge to the
//   lock gate and back (each repetition the mean of a batch of calls).
// - CommandRoundTrip: one synchronous command (startup_route) through the
//   lock gate, the command thread and back, in process (no display).
//
// The first two launch the program through WebKitWebDriver under the
// current DISPLAY, with a fresh data directory each; they are skipped when
// there is no display.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatch.h"
#include "app/startup.h"
#include "models/json.h"
#include "platform/secret_store.h"

// The programs started by posix_spawn get this environment. POSIX leaves it to the program to
// declare the variable.
extern char** environ;

#ifndef VENNIC_BINARY
#define VENNIC_BINARY ""  // built without the desktop program: those benchmarks skip
#endif

namespace {

using vennic::json::Json;
using vennic::json::OrderedJson;

// ---- a minimal WebDriver client (127.0.0.1 only) ---------------------------

std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  // libcurl may deliver one response in several pieces, hence the append. Returning anything but
  // the number of bytes received would make it abort the transfer.
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Sends one WebDriver command and returns the "value" member of the reply. Nothing is returned
// when the transfer fails or the reply is not such an object. The HTTP status is not looked at,
// and WebDriver puts errors under "value" too, so callers must check for the content they need. A
// JSON null counts as an answer.
std::optional<Json> request(const std::string& method, const std::string& url, const std::string& body = "") {
  CURL* c = curl_easy_init();
  if (c == nullptr) return std::nullopt;
  std::string out;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  // libcurl keeps only the pointer and does not copy the text, so body has to outlive
  // curl_easy_perform.
  if (method == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  const CURLcode rc = curl_easy_perform(c);
  // The header list is also used by reference, so it can be freed only once the transfer is over.
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) return std::nullopt;
  auto j = vennic::json::parse_strict(out);
  if (!j || !j->is_object() || !j->contains("value")) return std::nullopt;
  return (*j)["value"];
}

// Runs one WebKitWebDriver process for as long as the object lives. Callers check ready() first,
// then open a session, run scripts in it by its id, and end it.
class Driver {
 public:
  Driver() {
    // Derived from the process id so that two runs at once seldom meet on a port. The range is
    // 4600 to 5599: process 12345 gets 4945.
    port_ = 4600 + static_cast<int>(getpid() % 1000);
    const std::string port_arg = "--port=" + std::to_string(port_);
    char* argv[] = {const_cast<char*>("/usr/bin/WebKitWebDriver"), const_cast<char*>(port_arg.c_str()),
                    const_cast<char*>("--host=local"), nullptr};
    // On failure pid_ stays negative, which skips the wait below, leaves ready_ false and gives
    // the destructor nothing to stop.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // The driver needs a moment before it listens. It is asked up to 100 times with 50 ms between,
    // so about five seconds plus the requests themselves.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (request("GET", base() + "/status")) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Driver() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits for the process to end, so that no zombie is left and the next Driver does not
      // overlap this one.
      waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Asks the driver to launch VENNIC_BINARY under automation and returns the id that the later
  // calls put in their URLs.
  std::optional<std::string> new_session() {
    Json caps = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", VENNIC_BINARY}, {"args", {"--automation"}}}}}}}}};
    auto v = request("POST", base() + "/session", vennic::json::dump(caps));
    if (!v || !v->contains("sessionId")) return std::nullopt;
    return (*v)["sessionId"].get<std::string>();
  }
  // A synchronous script answers with its return value. An asynchronous one answers with what it
  // passes to the callback that WebDriver adds as its last argument.
  std::optional<Json> exec(const std::string& session, const std::string& script, bool async = false) {
    Json body = {{"script", script}, {"args", Json::array()}};
    return request("POST", base() + "/session/" + session + (async ? "/execute/async" : "/execute/sync"),
                   vennic::json::dump(body));
  }
  void end(const std::string& session) { request("DELETE", base() + "/session/" + session); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
};

std::string fresh_data_dir() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char templ[] = "/tmp/vennic-bench-XXXXXX";
  const char* dir = mkdtemp(templ);
  return dir != nullptr ? dir : "/tmp";
}

bool have_display() { return std::getenv("DISPLAY") != nullptr && std::string(VENNIC_BINARY) != ""; }

// Wall-clock milliseconds since the Unix epoch, the same scale as performance.timeOrigin in the
// page. A steady clock could not be compared with it.
double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void StartupToFirstPaint(benchmark::State& state) {
  if (!have_display()) return state.SkipWithError("no DISPLAY");
  Driver driver;
  if (!driver.ready()) return state.SkipWithError("WebKitWebDriver did not start");
  for (auto _ : state) {
    const std::string data = fresh_data_dir();
    setenv("VENNIC_DATA_DIR", data.c_str(), 1);
    // Taken right before the session request, so the driver's own work in launching the program is
    // part of the result.
    const double launched = now_ms();
    auto session = driver.new_session();
    if (!session) return state.SkipWithError("no session");
    std::optional<double> painted;
    // Up to 200 tries, 20 ms apart. The polling does not blur the result, because the page reports
    // when it painted, not when it was asked.
    for (int i = 0; i < 200 && !painted; ++i) {
      // The script returns null until a paint entry exists; null is no number, so the loop tries
      // again.
      auto v = driver.exec(*session,
                           "const e = performance.getEntriesByName('first-contentful-paint')[0] || "
                           "performance.getEntriesByName('first-paint')[0];"
                           "return e ? performance.timeOrigin + e.startTime : null;");
      if (v && v->is_number())
        painted = v->get<double>();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    driver.end(*session);
    std::filesystem::remove_all(data);
    if (!painted) return state.SkipWithError("the page reported no paint");
    // Manual times are in seconds: launched at 1,000 ms and painted at 1,450 ms gives 0.45.
    state.SetIterationTime((*painted - launched) / 1000.0);
  }
}
BENCHMARK(StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);

void BridgeRoundTrip(benchmark::State& state) {
  if (!have_display()) return state.SkipWithError("no DISPLAY");
  Driver driver;
  if (!driver.ready()) return state.SkipWithError("WebKitWebDriver did not start");
  const std::string data = fresh_data_dir();
  setenv("VENNIC_DATA_DIR", data.c_str(), 1);
  auto session = driver.new_session();
  if (!session) return state.SkipWithError("no session");
  driver.exec(*session, "return document.readyState === 'complete';");
  // A batch of calls one after another in the page, timed there as a
  // whole: the page's clock is coarsened to a millisecond, too coarse for
  // one call.
  constexpr int kCalls = 500;
  // Each call is awaited before the next starts, so the batch measures latency and not throughput.
  // A rejected call is swallowed and still counts as one round trip.
  const std::string script =
      "const done = arguments[arguments.length - 1];"
      "(async () => { const s = performance.now();"
      "  for (let i = 0; i < " +
      std::to_string(kCalls) +
      "; i++) {"
      "    try { await window.__VENNIC__.invoke('startup_route', {}); } catch (e) {} }"
      "  return performance.now() - s; })().then(done);";
  for (auto _ : state) {
    auto v = driver.exec(*session, script, true);
    if (!v || !v->is_number()) return state.SkipWithError("the page answered no timing");
    // From the batch's milliseconds to seconds per call: 250 ms for 500 calls is 0.0005 s, shown
    // as 500 microseconds.
    state.SetIterationTime(v->get<double>() / 1000.0 / kCalls);
  }
  driver.end(*session);
  std::filesystem::remove_all(data);
}
BENCHMARK(BridgeRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(7);

// Stands in for the desktop window and drops the events, so the command path can run without a
// display.
class NoShell final : public vennic::command::AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

void CommandRoundTrip(benchmark::State& state) {
  // Put in place before setup_app, so that set-up already finds the in-memory store.
  vennic::platform::use_secret_store(vennic::platform::make_memory_secret_store());
  const std::string data = fresh_data_dir();
  setenv("VENNIC_DATA_DIR", data.c_str(), 1);
  NoShell shell;
  vennic::app::Runtime rt(shell);
  if (!vennic::app::setup_app(rt, {"vennic"}, nullptr)) return state.SkipWithError("setup failed");
  std::mutex m;
  std::condition_variable cv;
  for (auto _ : state) {
    bool answered = false;
    vennic::command::Call call;
    call.name = "startup_route";
    call.args = Json::object();
    // Any answer ends the wait, whether success or error. The references to this iteration's
    // locals stay valid because the loop does not go on until the answer has come. Notifying under
    // the lock keeps the waiter from moving on while the callback is still at work.
    call.answer = [&](bool, std::string) {
      std::lock_guard lock(m);
      answered = true;
      cv.notify_one();
    };
    vennic::app::lock_gate(rt, std::move(call));
    // Locked only after lock_gate has returned; an answer given on this same thread would
    // otherwise deadlock on m.
    std::unique_lock lock(m);
    // The condition covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    cv.wait(lock, [&] { return answered; });
  }
  rt.drain();
  std::filesystem::remove_all(data);
}
BENCHMARK(CommandRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
