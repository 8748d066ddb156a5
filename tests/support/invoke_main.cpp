// vennic-invoke: the black-box door to the commands.
//
//   vennic-invoke --describe
//       prints the command contract (app/describe.h) and exits.
//   VENNIC_DATA_DIR=DIR vennic-invoke [--memory-secrets]
//       [--memory-secret ACCOUNT=VALUE]... [-- APP_ARGS...]
//
// --memory-secrets puts an empty in-memory secret store in place of the
// Secret Service; --memory-secret does the same and pre-seeds one item
// (so a start with a stored PIN record can be tested without a keyring).
// --device-auth allow|deny|hang|unavailable puts a scripted authenticator
// in place of polkit; --auth-limit-ms N shortens its 180-second wait;
// --lockout-ms N shortens the 30-second wrong-PIN lock-out;
// --retry-wait-ms N sets the translation's first retry wait (1 s);
// --delta-interval-ms N the pacing of a reply's "delta" events (40 ms; 0
// sends every piece alone).
// --times FILE appends, for each call, its name and the milliseconds from
// handing it to the dispatcher to its answer, before the answer is printed
// (the program's own time, without the pipe to the reader).
//
// Runs the real setup over VENNIC_DATA_DIR (APP_ARGS stand for the desktop
// program's command line), then reads one call per line on stdin,
// {"cmd": NAME, "args": {...}} with channels written {"__channel": N},
// passes each through the lock gate and the dispatcher, and waits for its
// answer before reading the next line. It prints one JSON line per answer
// ({"ok": VALUE} or {"err": TEXT}), per channel message
// ({"channel": N, "message": ...}) and per event ({"event": NAME,
// "payload": ...}), in the order they happen. At the end of input it waits
// for background work (start-up import, memory refresh) before exiting.
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/describe.h"
#include "app/dispatch.h"
#include "app/startup.h"
#include "generation/generation.h"
#include "models/json.h"
#include "platform/device_auth.h"
#include "platform/secret_store.h"
#include "security/security.h"
#include "translate/translate.h"

namespace {

using vennic::json::OrderedJson;

std::mutex g_out;

void print_text(const std::string& line) {
  std::lock_guard lock(g_out);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_line(const OrderedJson& j) { print_text(vennic::json::dump(j)); }

class PrintingApp final : public vennic::command::AppHandle {
 public:
  void emit(std::string_view event, const OrderedJson& payload) override {
    OrderedJson j = OrderedJson::object();
    j["event"] = std::string(event);
    j["payload"] = payload;
    print_line(j);
  }
};

OrderedJson err(std::string text) {
  OrderedJson j = OrderedJson::object();
  j["err"] = std::move(text);
  return j;
}

// The value of a "--NAME-ms N" option; nothing (after a message) when N is
// not a number of milliseconds.
std::optional<std::chrono::milliseconds> milliseconds_arg(const std::string& option, std::string_view text) {
  long long value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc() || value < 0) {
    std::fprintf(stderr, "vennic-invoke: %s needs a number of milliseconds\n", option.c_str());
    return std::nullopt;
  }
  return std::chrono::milliseconds(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--describe") {
    vennic::command::CommandTable table;
    vennic::app::register_all_commands(table);
    const std::string text = vennic::app::describe_contract(table);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::vector<std::string> app_argv = {"vennic"};
  bool memory_secrets = false;
  std::vector<std::pair<std::string, std::string>> seeds;
  FILE* times = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--memory-secrets") {
      memory_secrets = true;
    } else if (a == "--device-auth" && i + 1 < argc) {
      const std::string mode = argv[++i];
      using vennic::platform::FakeAuth;
      const FakeAuth m = mode == "allow"  ? FakeAuth::Allow
                         : mode == "deny" ? FakeAuth::Deny
                         : mode == "hang" ? FakeAuth::Hang
                                          : FakeAuth::Unavailable;
      vennic::platform::use_device_authenticator(vennic::platform::make_fake_authenticator(m));
    } else if (a == "--retry-wait-ms" && i + 1 < argc) {
      const auto ms = milliseconds_arg(a, argv[++i]);
      if (!ms) return 2;
      vennic::translate::set_retry_wait(*ms);
    } else if (a == "--delta-interval-ms" && i + 1 < argc) {
      const auto ms = milliseconds_arg(a, argv[++i]);
      if (!ms) return 2;
      vennic::generation::set_delta_interval(*ms);
    } else if (a == "--auth-limit-ms" && i + 1 < argc) {
      const auto ms = milliseconds_arg(a, argv[++i]);
      if (!ms) return 2;
      vennic::security::set_auth_time_limit(*ms);
    } else if (a == "--lockout-ms" && i + 1 < argc) {
      const auto ms = milliseconds_arg(a, argv[++i]);
      if (!ms) return 2;
      vennic::security::set_lockout_duration(*ms);
    } else if (a == "--times" && i + 1 < argc) {
      times = std::fopen(argv[++i], "a");
      if (times == nullptr) {
        std::fprintf(stderr, "vennic-invoke: --times: cannot open %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--memory-secret" && i + 1 < argc) {
      const std::string item = argv[++i];
      const auto eq = item.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "vennic-invoke: --memory-secret needs ACCOUNT=VALUE\n");
        return 2;
      }
      memory_secrets = true;
      seeds.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    } else if (a == "--") {
      for (++i; i < argc; ++i) app_argv.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "vennic-invoke: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (memory_secrets) {
    auto store = vennic::platform::make_memory_secret_store();
    for (const auto& [account, value] : seeds) (void)store->set(account, value);
    vennic::platform::use_secret_store(store);
  }

  PrintingApp app;
  vennic::app::Runtime rt(app);
  if (auto r = vennic::app::setup_app(rt, app_argv, nullptr); !r) {
    print_line(err("setup failed: " + r.error()));
    return 1;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto parsed = vennic::json::parse_strict(line);
    if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
      print_line(err("vennic-invoke: bad call line: " + (parsed ? std::string("no cmd") : parsed.error())));
      continue;
    }
    std::mutex m;
    std::condition_variable cv;
    bool answered = false;

    vennic::command::Call call;
    call.name = (*parsed)["cmd"].get<std::string>();
    const std::string name = call.name;
    call.args = parsed->contains("args") ? (*parsed)["args"] : vennic::json::Json::object();
    call.send_on_channel = [](std::int64_t id, const OrderedJson& message) {
      OrderedJson j = OrderedJson::object();
      j["channel"] = id;
      j["message"] = message;
      print_line(j);
    };
    const auto started = std::chrono::steady_clock::now();
    call.answer = [&](bool ok, std::string value) {
      if (times != nullptr) {
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        std::fprintf(times, "%s %.3f\n", name.c_str(), took.count());
        std::fflush(times);
      }
      // The answer's text goes out as it came: {"ok": <text>} or {"err": <text>}.
      print_text(std::string(ok ? "{\"ok\":" : "{\"err\":") + value + "}");
      std::lock_guard lock(m);
      answered = true;
      cv.notify_all();
    };
    if (!vennic::app::lock_gate(rt, std::move(call))) {
      print_line(err(vennic::app::not_found_text(name)));
      continue;
    }
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return answered; });
  }
  rt.drain();
  if (times != nullptr) std::fclose(times);
  return 0;
}
