// Command dispatch and the lock gate.
//
// The shell hands every call of the page to `lock_gate`. While the app is
// locked only the four gate commands pass; everything else is refused with
// kLocked without being parsed. `dispatch_command` finds the command:
// synchronous ones run one after another on the command thread, in arrival
// order; asynchronous ones run as tasks on the async pool; immediate ones
// (the stops and the lock) run at once on the dispatching thread, so a
// stop never waits behind a long data command. Each call is answered
// exactly once, from whichever thread ran it; a call dispatched while the
// runtime is being destroyed may go unanswered.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command/command.h"
#include "state/app_state.h"
#include "state/pool.h"
#include "state/prefetch.h"

namespace vennic::app {

using command::AppHandle;
using command::Call;
using command::CommandTable;
using json::Json;
using json::OrderedJson;

inline constexpr std::string_view kLocked = "Приложение заблокировано. Введите PIN.";

// The process's command machinery: the command table, the pools, the shell
// handle and, once setup registered it, the AppState.
class Runtime {
 public:
  // The table of every module's commands (register_all_commands).
  explicit Runtime(AppHandle& app);
  // A table of the caller's own (tests of the dispatcher itself).
  Runtime(AppHandle& app, CommandTable table);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Registers the one AppState; later calls are ignored.
  void manage(state::AppState st);
  [[nodiscard]] state::AppState* state();

  [[nodiscard]] AppHandle& app() { return app_; }
  [[nodiscard]] const CommandTable& commands() const { return table_; }
  [[nodiscard]] state::TaskPool& command_thread() { return command_thread_; }
  [[nodiscard]] state::TaskPool& async_pool() { return async_pool_; }
  [[nodiscard]] state::TaskPool& blocking_pool() { return blocking_pool_; }
  // Answers built ahead of their first call (start_prefetch).
  [[nodiscard]] state::Prefetch& prefetched() { return prefetch_; }

  // Waits until every queued command and task has finished, including the
  // ones they queued meanwhile (tests, tools).
  void drain();

 private:
  AppHandle& app_;
  CommandTable table_;
  std::optional<state::AppState> state_;
  // Before the pools: their jobs build its answers.
  state::Prefetch prefetch_;
  // Declared after the state and the table, which their jobs use. Never
  // replaced: a job reaches its pool through the runtime until it is joined.
  state::TaskPool command_thread_{1, 1};
  state::TaskPool async_pool_{4, 64};
  state::TaskPool blocking_pool_{1, 16};
};

// Answers the call itself when it refuses it (true), else hands it on to
// dispatch_command and answers what that answers.
bool lock_gate(Runtime& rt, Call call);

// True when the name is a command (the call is then answered later); false
// leaves the call unanswered: the shell answers kNotFound.
bool dispatch_command(Runtime& rt, Call call);

// "Command {} not found".
[[nodiscard]] std::string not_found_text(std::string_view name);

// Builds the answers of `commands` (synchronous ones, called with no
// arguments) on the async pool, ahead of their first calls, which take them
// while they are valid (see state/prefetch.h). Names that are no such
// command are skipped. Needs the managed state; only the first start counts.
void start_prefetch(Runtime& rt, std::span<const std::string_view> commands);

// Fills the table: registry.cpp lists every module that owns commands.
void register_all_commands(CommandTable& table);

}  // namespace vennic::app
