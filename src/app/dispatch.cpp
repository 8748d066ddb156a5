#include "app/dispatch.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "nanogpt/key_mask.h"

namespace vennic::app {
namespace {

constexpr std::array<std::string_view, 4> kGateCommands = {"lock_app", "verify_pin", "security_status",
                                                           "reset_pin_with_system_auth"};

command::Reply reply_of(Runtime& rt, const command::Command& cmd, const Call& call) {
  command::Reply reply = std::unexpected(fmt::format("state not managed for command `{}`", call.name));
  if (rt.state() != nullptr) {
    const command::Context context{*rt.state(), rt.app(), rt.async_pool(), rt.blocking_pool()};
    command::Invocation in(context, call, &cmd.args);
    // The one catch around every handler: a throwing handler answers an
    // error and the process lives on.
    try {
      reply = cmd.handler(in);
    } catch (const std::exception& e) {
      reply = std::unexpected(fmt::format("command `{}` failed: {}", call.name, e.what()));
    } catch (...) {
      reply = std::unexpected(fmt::format("command `{}` failed", call.name));
    }
  }
  return reply;
}

bool no_arguments(const Json& args) { return args.is_object() && args.empty(); }

void run_call(Runtime& rt, const command::Command& cmd, const Call& call) {
  if (const auto* st = rt.state(); st != nullptr) {
    if (auto built = rt.prefetched().take(call.name, no_arguments(call.args), st->is_locked())) {
      call.answer(true, std::move(*built));
      return;
    }
  }
  auto reply = reply_of(rt, cmd, call);
  if (reply) {
    call.answer(true, std::move(*reply).take_text());
  } else {
    // Every command's error text leaves the back end here: a service that
    // echoes the Authorization header must not show the key to the user.
    call.answer(false, json::dump(OrderedJson(nanogpt::mask_key(reply.error()))));
  }
}

}  // namespace

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

// ---- Runtime ----------------------------------------------------------------

Runtime::Runtime(AppHandle& app) : Runtime(app, CommandTable{}) { register_all_commands(table_); }

Runtime::Runtime(AppHandle& app, CommandTable table) : app_(app), table_(std::move(table)) {}

Runtime::~Runtime() {
  // Pools first: their jobs refer to the state and the table. A pool that
  // shuts down runs what is queued, and those jobs may post to themselves
  // (a reply its memory refresh) and to the pools after them (a command to
  // the async pool, an async import to the blocking pool), so producers
  // stop before their consumers. Nothing posts to an earlier pool.
  command_thread_.shutdown();
  async_pool_.shutdown();
  blocking_pool_.shutdown();
}

void Runtime::manage(state::AppState st) {
  if (!state_) state_.emplace(std::move(st));
}

state::AppState* Runtime::state() { return state_ ? &*state_ : nullptr; }

void Runtime::drain() {
  // A task may queue another (an import posts to the blocking pool, a reply
  // its memory refresh), so drain until one full round finds all three
  // idle with nothing posted to any of them during the round.
  const auto posted = [this] { return command_thread_.posted() + async_pool_.posted() + blocking_pool_.posted(); };
  for (;;) {
    const auto before = posted();
    command_thread_.drain();
    async_pool_.drain();
    blocking_pool_.drain();
    if (posted() == before) return;
  }
}

void start_prefetch(Runtime& rt, std::span<const std::string_view> commands) {
  if (rt.state() == nullptr) return;
  std::vector<std::pair<std::string, state::Prefetch::Build>> builds;
  for (const auto name : commands) {
    const command::Command* cmd = rt.commands().find(name);
    if (cmd == nullptr || cmd->mode != command::Mode::Sync) continue;
    builds.emplace_back(std::string(name), [&rt, cmd]() -> std::optional<std::string> {
      Call call;
      call.name = cmd->name;
      call.args = Json::object();
      auto reply = reply_of(rt, *cmd, call);
      if (!reply) return std::nullopt;
      return std::move(*reply).take_text();
    });
  }
  if (!builds.empty()) (void)rt.prefetched().start(rt.state()->data_paths.db_path, rt.async_pool(), std::move(builds));
}

// ---- gate and dispatch ------------------------------------------------------

bool lock_gate(Runtime& rt, Call call) {
  if (auto* st = rt.state(); st != nullptr && st->is_locked()) {
    const bool passes =
        std::find(kGateCommands.begin(), kGateCommands.end(), std::string_view(call.name)) != kGateCommands.end();
    if (!passes) {
      call.answer(false, json::dump(OrderedJson(std::string(kLocked))));
      return true;
    }
  }
  return dispatch_command(rt, std::move(call));
}

bool dispatch_command(Runtime& rt, Call call) {
  // Every command name is 7 to 28 characters long.
  if (call.name.size() < 7 || call.name.size() > 28) return false;
  const command::Command* cmd = rt.commands().find(call.name);
  if (cmd == nullptr) return false;
  if (cmd->mode == command::Mode::Immediate) {
    run_call(rt, *cmd, call);
    return true;
  }
  auto job = [&rt, cmd, call = std::move(call)]() { run_call(rt, *cmd, call); };
  if (cmd->mode == command::Mode::Sync) {
    rt.command_thread().post(std::move(job));
  } else {
    rt.async_pool().post(std::move(job));
  }
  return true;
}

}  // namespace vennic::app
