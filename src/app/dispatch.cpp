#include "app/dispatch.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vennic::app {
namespace {

constexpr std::array<std::string_view, 4> kGateCommands = {"lock_app", "verify_pin", "security_status",
                                                           "reset_pin_with_system_auth"};

void run_call(Runtime& rt, const Command& cmd, const Call& call) {
  Invocation in(rt, call);
  Reply reply;
  if (rt.state() == nullptr) {
    reply = std::unexpected(fmt::format("state not managed for command `{}`", call.name));
  } else {
    reply = cmd.handler(in);
  }
  if (reply) {
    call.answer(true, *reply);
  } else {
    call.answer(false, OrderedJson(reply.error()));
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

// ---- Invocation -------------------------------------------------------------

state::AppState& Invocation::state() const { return *rt_.state(); }
AppHandle& Invocation::app() const { return rt_.app(); }

const Json* Invocation::member(std::string_view key) const {
  if (!call_.args.is_object()) return nullptr;
  auto it = call_.args.find(key);
  return it == call_.args.end() ? nullptr : &*it;
}

std::string Invocation::arg_error(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, call_.name, reason);
}

std::string Invocation::missing(std::string_view key) const {
  return arg_error(key, fmt::format("command {} missing required key {}", call_.name, key));
}

std::expected<std::string, std::string> Invocation::text(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr) return std::unexpected(missing(key));
  auto r = json::read_string(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return r;
}

std::expected<std::optional<std::string>, std::string> Invocation::optional_text(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  auto r = json::read_string(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return std::optional<std::string>{std::move(*r)};
}

std::expected<bool, std::string> Invocation::boolean(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr) return std::unexpected(missing(key));
  auto r = json::read_bool(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return r;
}

std::expected<std::int64_t, std::string> Invocation::integer(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr) return std::unexpected(missing(key));
  auto r = json::read_i64(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return r;
}

std::expected<std::optional<std::int64_t>, std::string> Invocation::optional_integer(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr || v->is_null()) return std::optional<std::int64_t>{};
  auto r = json::read_i64(*v);
  if (!r) return std::unexpected(arg_error(key, r.error()));
  return std::optional<std::int64_t>{*r};
}

std::expected<std::vector<std::string>, std::string> Invocation::text_list(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr) return std::unexpected(missing(key));
  if (!v->is_array()) return std::unexpected(arg_error(key, json::invalid_type(*v, "a sequence")));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    auto s = json::read_string(item);
    if (!s) return std::unexpected(arg_error(key, s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

std::expected<Channel, std::string> Invocation::channel(std::string_view key) const {
  const Json* v = member(key);
  if (v == nullptr) return std::unexpected(missing(key));
  if (v->is_object()) {
    auto it = v->find("__channel");
    if (it != v->end()) {
      if (auto id = json::read_i64(*it)) return Channel(*id, call_.send_on_channel);
    }
  }
  return std::unexpected(arg_error(key, json::invalid_type(*v, "a channel")));
}

// ---- CommandTable -----------------------------------------------------------

void CommandTable::add(std::string name, Mode mode, Handler handler) {
  commands_.push_back(Command{std::move(name), mode, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
  for (const auto& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& c : commands_) out.push_back(c.name);
  return out;
}

// ---- Runtime ----------------------------------------------------------------

Runtime::Runtime(AppHandle& app)
    : app_(app),
      command_thread_(std::make_unique<state::TaskPool>(1, 1)),
      async_pool_(std::make_unique<state::TaskPool>(4, 64)),
      blocking_pool_(std::make_unique<state::TaskPool>(1, 16)) {
  register_all_commands(table_);
}

Runtime::~Runtime() {
  // Pools first: their jobs refer to the state and the table.
  blocking_pool_.reset();
  async_pool_.reset();
  command_thread_.reset();
}

void Runtime::manage(state::AppState st) {
  if (!state_) state_.emplace(std::move(st));
}

state::AppState* Runtime::state() { return state_ ? &*state_ : nullptr; }

void Runtime::drain() {
  // A task may queue another (an import posts to the blocking pool, a reply
  // its memory refresh), so drain until all three are quiet at once.
  for (int round = 0; round < 3; ++round) {
    command_thread_->drain();
    async_pool_->drain();
    blocking_pool_->drain();
  }
}

// ---- gate and dispatch ------------------------------------------------------

bool lock_gate(Runtime& rt, Call call) {
  if (auto* st = rt.state(); st != nullptr && st->is_locked()) {
    const bool passes =
        std::find(kGateCommands.begin(), kGateCommands.end(), std::string_view(call.name)) != kGateCommands.end();
    if (!passes) {
      call.answer(false, OrderedJson(std::string(kLockedText)));
      return true;
    }
  }
  return dispatch_command(rt, std::move(call));
}

bool dispatch_command(Runtime& rt, Call call) {
  // Every command name is 7 to 28 characters long.
  if (call.name.size() < 7 || call.name.size() > 28) return false;
  const Command* cmd = rt.commands().find(call.name);
  if (cmd == nullptr) return false;
  auto job = [&rt, cmd, call = std::move(call)]() { run_call(rt, *cmd, call); };
  if (cmd->mode == Mode::Sync) {
    rt.command_thread().post(std::move(job));
  } else {
    rt.async_pool().post(std::move(job));
  }
  return true;
}

}  // namespace vennic::app
