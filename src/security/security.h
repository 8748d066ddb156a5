// The PIN lock: the security commands, the wrong-PIN bookkeeping with its
// 30-second lock-out, and the device-owner authentication that removes a
// forgotten PIN.
//
// The lock flag and the attempts live in AppState and are shared by every
// copy of it; the attempts are also kept in the data folder, written before
// each wrong-PIN answer and read at start-up, so a restart neither resets
// the count nor ends a lock-out. The attempts' mutex is held only for the
// short checks and updates (with the record's small write, which keeps the
// file in the order of the entries), never across a store call or a hash
// derivation, so two overlapping wrong entries both count.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "command/command.h"
#include "models/records.h"
#include "state/app_state.h"
#include "state/pool.h"

namespace vennic::security {

inline constexpr std::uint32_t kMaxFailures = 5;
inline constexpr std::chrono::seconds kLockoutDuration{30};
inline constexpr std::chrono::seconds kAuthTimeLimit{180};
inline constexpr std::string_view kResetReason = "сбросить PIN в приложении Vennic";

// Sets failures to 0 and locked_until to none (in the data folder too).
void clear_attempts(state::AppState& st);

// Start-up: the attempts from the data folder's record (see
// attempts_file.h), a lock-out measured from the monotonic `now`.
void restore_attempts(state::AppState& st,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The length of a lock-out; kLockoutDuration unless a test shortens it.
[[nodiscard]] std::chrono::milliseconds lockout_duration();
void set_lockout_duration(std::chrono::milliseconds duration);

[[nodiscard]] std::expected<void, std::string> set_pin(state::AppState& st, std::string_view pin,
                                                       const std::optional<std::string>& current_pin);
[[nodiscard]] std::expected<void, std::string> disable_pin(state::AppState& st, std::string_view current_pin);
// `now` is the monotonic time of the entry (injectable for the lock-out).
[[nodiscard]] std::expected<void, std::string> verify_pin(
    state::AppState& st, std::string_view pin,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
void lock_app(state::AppState& st);
[[nodiscard]] models::SecurityStatus security_status(const state::AppState& st);

// Runs the device-owner check for `reason` on `pool` and waits for it.
[[nodiscard]] std::expected<void, std::string> authenticate_device_owner(state::TaskPool& pool,
                                                                         std::string_view reason);
// Waits (on the calling thread) for the platform's answer, at most the
// current time limit; on timeout the check is cancelled.
[[nodiscard]] std::expected<void, std::string> system_authenticate(std::string_view reason);

// Removes the PIN after device-owner authentication (none is asked for when
// there is no record).
[[nodiscard]] std::expected<void, std::string> reset_pin_with_system_auth(state::AppState& st, state::TaskPool& pool);

// The wait limit of system_authenticate; kAuthTimeLimit unless a test
// shortens it.
[[nodiscard]] std::chrono::milliseconds auth_time_limit();
void set_auth_time_limit(std::chrono::milliseconds limit);

// lock_app, security_status, verify_pin, set_pin, disable_pin,
// reset_pin_with_system_auth.
void register_commands(command::CommandTable& table);

}  // namespace vennic::security
