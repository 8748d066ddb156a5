// Command dispatch and the lock gate.
//
// The shell hands every call of the page to `lock_gate`. While the app is
// locked only the four gate commands pass; everything else is refused with
// kLockedText without being parsed. `dispatch_command` finds the command:
// synchronous ones run one after another on the command thread, in arrival
// order; asynchronous ones run as tasks on the async pool. Each call is
// answered exactly once, from whichever thread ran it.
//
// A channel argument is the object {"__channel": N} created by the page;
// messages sent on it go through the call's `send_on_channel`, which the
// shell numbers so the page can deliver them in order before the answer.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"
#include "models/json.h"
#include "state/app_state.h"
#include "state/pool.h"

namespace vennic::app {

using json::Json;
using json::OrderedJson;

inline constexpr std::string_view kLockedText = "Приложение заблокировано. Введите PIN.";

using ChannelSink = std::function<void(std::int64_t channel_id, const OrderedJson& message)>;

struct Call {
  std::string name;
  Json args;  // the arguments object (anything else reads as no keys)
  ChannelSink send_on_channel;
  // Called exactly once: ok with the value, or not ok with the error text.
  std::function<void(bool ok, const OrderedJson& value)> answer;
};

// A channel the handler sends StreamEvent records on.
class Channel {
 public:
  Channel(std::int64_t id, ChannelSink sink) : id_(id), sink_(std::move(sink)) {}
  void send(const OrderedJson& message) const {
    if (sink_) sink_(id_, message);
  }
  [[nodiscard]] std::int64_t id() const { return id_; }

 private:
  std::int64_t id_;
  ChannelSink sink_;
};

class Runtime;

// One running call: its injected parameters and its argument readers. Each
// reader answers the full argument-error text for this command and key.
class Invocation {
 public:
  Invocation(Runtime& rt, const Call& call) : rt_(rt), call_(call) {}

  [[nodiscard]] Runtime& runtime() const { return rt_; }
  [[nodiscard]] state::AppState& state() const;
  [[nodiscard]] AppHandle& app() const;
  [[nodiscard]] const std::string& command() const { return call_.name; }

  [[nodiscard]] std::expected<std::string, std::string> text(std::string_view key) const;
  [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  [[nodiscard]] std::expected<bool, std::string> boolean(std::string_view key) const;
  [[nodiscard]] std::expected<std::int64_t, std::string> integer(std::string_view key) const;
  [[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> optional_integer(std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::string>, std::string> text_list(std::string_view key) const;
  [[nodiscard]] std::expected<Channel, std::string> channel(std::string_view key) const;

  // A record argument read by `reader`, whose error is the reason text. A
  // null goes to the reader like any other value of the wrong type.
  template <class T>
  [[nodiscard]] std::expected<T, std::string> record(std::string_view key,
                                                     std::expected<T, std::string> (*reader)(const Json&)) const {
    const Json* v = member(key);
    if (v == nullptr) return std::unexpected(missing(key));
    auto r = reader(*v);
    if (!r) return std::unexpected(arg_error(key, r.error()));
    return r;
  }

  [[nodiscard]] std::string arg_error(std::string_view key, std::string_view reason) const;

 private:
  [[nodiscard]] const Json* member(std::string_view key) const;
  [[nodiscard]] std::string missing(std::string_view key) const;

  Runtime& rt_;
  const Call& call_;
};

using Reply = std::expected<OrderedJson, std::string>;
using Handler = std::function<Reply(Invocation&)>;

enum class Mode { Sync, Async };

struct Command {
  std::string name;
  Mode mode = Mode::Sync;
  Handler handler;
};

class CommandTable {
 public:
  void add(std::string name, Mode mode, Handler handler);
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  std::vector<Command> commands_;
};

// The process's command machinery: the command table, the pools, the shell
// handle and, once setup registered it, the AppState.
class Runtime {
 public:
  explicit Runtime(AppHandle& app);
  ~Runtime();

  // Registers the one AppState; later calls are ignored.
  void manage(state::AppState st);
  [[nodiscard]] state::AppState* state();

  [[nodiscard]] AppHandle& app() { return app_; }
  [[nodiscard]] const CommandTable& commands() const { return table_; }
  [[nodiscard]] state::TaskPool& command_thread() { return *command_thread_; }
  [[nodiscard]] state::TaskPool& async_pool() { return *async_pool_; }
  [[nodiscard]] state::TaskPool& blocking_pool() { return *blocking_pool_; }

  // Waits until every queued command and task has finished (tests, tools).
  void drain();

 private:
  AppHandle& app_;
  CommandTable table_;
  std::optional<state::AppState> state_;
  std::unique_ptr<state::TaskPool> command_thread_;
  std::unique_ptr<state::TaskPool> async_pool_;
  std::unique_ptr<state::TaskPool> blocking_pool_;
};

// Answers the call itself when it refuses it (true), else hands it on to
// dispatch_command and answers what that answers.
bool lock_gate(Runtime& rt, Call call);

// True when the name is a command (the call is then answered later); false
// leaves the call unanswered: the shell answers kNotFound.
bool dispatch_command(Runtime& rt, Call call);

// "Command {} not found".
[[nodiscard]] std::string not_found_text(std::string_view name);

// Fills the table; every module's commands are added here.
void register_all_commands(CommandTable& table);

}  // namespace vennic::app

// Early return of an error from an expected-returning expression:
//   VTRY(id, in.text("id"));
#define VENNIC_CAT2(a, b) a##b
#define VENNIC_CAT(a, b) VENNIC_CAT2(a, b)
#define VTRY(var, expr)                                                              \
  auto VENNIC_CAT(var, _try) = (expr);                                               \
  if (!VENNIC_CAT(var, _try)) return std::unexpected(std::move(VENNIC_CAT(var, _try).error())); \
  auto var = std::move(*VENNIC_CAT(var, _try))
