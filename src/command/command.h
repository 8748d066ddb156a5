// The command-table types every command-owning module uses: the call as
// the shell hands it over, the running invocation with its argument readers,
// replies, modes and the table itself. The dispatcher and the lock gate that
// run calls live in app/dispatch.h.
//
// Each module that owns commands adds them in its own
// `register_commands(command::CommandTable&)` (its commands.cpp);
// app/registry.cpp calls them. A command is added with the argument keys
// its handler reads, and a module adds the names of the events it emits, so
// the table can describe the whole contract with the page (app/describe.h).
//
// A channel argument is the object {"__channel": N} created by the page;
// messages sent on it go through the call's `send_on_channel`, which the
// shell numbers so the page can deliver them in order before the answer.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "models/json.h"
#include "models/try.h"
#include "state/app_state.h"
#include "state/pool.h"

namespace vennic::command {

using json::Json;
using json::OrderedJson;

// What the core knows of the desktop shell (or of the black-box tool that
// stands in for it): sending application events.
//
// Thread-safety: `emit` may be called from any thread; the shell marshals
// it to the page. A send that fails is dropped (event sends are best effort).
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual void emit(std::string_view event, const json::OrderedJson& payload) = 0;
};

using ChannelSink = std::function<void(std::int64_t channel_id, const OrderedJson& message)>;

struct Call {
  std::string name;
  Json args;  // the arguments object (anything else reads as no keys)
  ChannelSink send_on_channel;
  // Called exactly once: ok with the value, or not ok with the error text,
  // as compact JSON text (an error is a JSON string). The text is the one
  // copy of the answer; the receiver may take it over.
  std::function<void(bool ok, std::string json)> answer;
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

// What a running call may use besides its arguments.
struct Context {
  state::AppState& state;
  AppHandle& app;
  state::TaskPool& async_pool;
  state::TaskPool& blocking_pool;
};

// One running call: its injected parameters and its argument readers. Each
// reader answers the full argument-error text for this command and key.
class Invocation {
 public:
  // `declared`, when given, is the command's argument keys: a reader asked
  // for any other key answers an error, so the table's keys are the ones
  // the handler reads.
  Invocation(const Context& context, const Call& call, const std::vector<std::string>* declared = nullptr)
      : ctx_(context), call_(call), declared_(declared) {}

  [[nodiscard]] state::AppState& state() const { return ctx_.state; }
  [[nodiscard]] AppHandle& app() const { return ctx_.app; }
  [[nodiscard]] state::TaskPool& async_pool() const { return ctx_.async_pool; }
  [[nodiscard]] state::TaskPool& blocking_pool() const { return ctx_.blocking_pool; }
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
    VTRY(v, member(key));
    if (v == nullptr) return std::unexpected(missing(key));
    auto r = reader(*v);
    if (!r) return std::unexpected(arg_error(key, r.error()));
    return r;
  }

  [[nodiscard]] std::string arg_error(std::string_view key, std::string_view reason) const;

 private:
  // The argument under `key` (null when absent), or the error for a key the
  // command was not added with.
  [[nodiscard]] std::expected<const Json*, std::string> member(std::string_view key) const;
  [[nodiscard]] std::string missing(std::string_view key) const;

  Context ctx_;
  const Call& call_;
  const std::vector<std::string>* declared_;
};

// What a command answers: a value, or its JSON text already written (large
// answers are written straight from their records, without a tree).
class Answer {
 public:
  template <class T>
  requires std::is_constructible_v<OrderedJson, T> Answer(T&& value)
      : value_(std::forward<T>(value)) {}  // NOLINT: implicit on purpose

  [[nodiscard]] static Answer written(std::string json) {
    Answer a(nullptr);
    a.text_ = std::move(json);
    a.written_ = true;
    return a;
  }

  // The compact JSON text; leaves the answer empty.
  [[nodiscard]] std::string take_text() && {
    if (written_) return std::move(text_);
    std::string out = json::dump(value_);
    value_ = nullptr;
    return out;
  }

 private:
  OrderedJson value_;
  std::string text_;
  bool written_ = false;
};

using Reply = std::expected<Answer, std::string>;
using Handler = std::function<Reply(Invocation&)>;

// Sync: on the command thread, one after another in order of arrival.
// Async: a task of the async pool. Immediate: on the dispatching thread,
// answered before the dispatch returns, ahead of anything queued; only for
// handlers that touch nothing but memory (a stop, the lock), never I/O.
enum class Mode { Sync, Async, Immediate };

struct Command {
  std::string name;
  Mode mode = Mode::Sync;
  std::vector<std::string> args;  // the argument keys the handler reads
  Handler handler;
};

[[nodiscard]] std::string_view mode_name(Mode mode);

class CommandTable {
 public:
  void add(std::string name, Mode mode, std::initializer_list<std::string_view> args, Handler handler);
  // An event the page may hear, emitted by the module that adds it.
  void add_event(std::string_view name);
  [[nodiscard]] const Command* find(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> names() const;
  // In the order they were added.
  [[nodiscard]] const std::vector<Command>& commands() const { return commands_; }
  [[nodiscard]] const std::vector<std::string>& events() const { return events_; }

 private:
  std::vector<Command> commands_;
  std::vector<std::string> events_;
};

}  // namespace vennic::command
