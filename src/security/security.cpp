#include "security/security.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "command/command.h"
#include "models/utf8.h"
#include "platform/device_auth.h"
#include "security/attempts_file.h"
#include "security/pin_record.h"

namespace vennic::security {
namespace {

constexpr std::string_view kLocked = "Приложение заблокировано";
constexpr std::string_view kCurrentPinNeeded = "Введите текущий PIN";
constexpr std::string_view kWrongCurrentPin = "Неверный текущий PIN";
constexpr std::string_view kWrongPin = "Неверный PIN";
constexpr std::string_view kTooManyAttempts = "Слишком много попыток. Повторите через {} с.";
constexpr std::string_view kNoReason = "Не указана причина системной авторизации";
constexpr std::string_view kWorkerFailed = "Системная авторизация не запустилась: {}";
constexpr std::string_view kAuthTimedOut = "Системная авторизация не завершилась";

std::atomic<std::int64_t> g_auth_limit_ms{std::chrono::milliseconds(kAuthTimeLimit).count()};
std::atomic<std::int64_t> g_lockout_ms{std::chrono::milliseconds(kLockoutDuration).count()};

// Whole seconds left, fraction dropped, but at least 1.
std::int64_t seconds_left(std::chrono::steady_clock::time_point until, std::chrono::steady_clock::time_point now) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - now).count();
  return left < 1 ? 1 : left;
}

// Writes the attempts to the data folder (the caller holds their mutex,
// so records reach the file in the order of the entries). `now` is the
// monotonic time the lock-out end is measured from. A state without a data
// folder (unit tests) keeps its attempts in memory only. A failed write
// leaves the lock-out in force for this run; the file keeps its last record.
void persist(const state::AppState& st, const state::PinAttempts& a, std::chrono::steady_clock::time_point now) {
  const auto& path = st.data_paths.pin_attempts_path;
  if (path.empty()) return;
  if (a.failures == 0 && !a.locked_until) {
    (void)remove_attempts(path);
    return;
  }
  StoredAttempts stored{.failures = a.failures, .locked_until = std::nullopt};
  if (a.locked_until) {
    stored.locked_until = std::chrono::system_clock::now() +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(*a.locked_until - now);
  }
  (void)write_attempts(path, stored);
}

}  // namespace

std::chrono::milliseconds lockout_duration() { return std::chrono::milliseconds(g_lockout_ms.load()); }
void set_lockout_duration(std::chrono::milliseconds d) { g_lockout_ms.store(d.count()); }

void restore_attempts(state::AppState& st, std::chrono::steady_clock::time_point now) {
  const auto& path = st.data_paths.pin_attempts_path;
  if (path.empty()) return;
  const auto lockout = lockout_duration();
  const auto stored = read_attempts(path, lockout);
  state::PinAttempts a;
  if (stored.locked_until) {
    // A clock set back, or a file time in the future, never makes the
    // lock-out longer than one full duration from now.
    auto left = std::chrono::duration_cast<std::chrono::steady_clock::duration>(*stored.locked_until -
                                                                                std::chrono::system_clock::now());
    if (left > lockout) left = lockout;
    // A lock-out that has ended leaves no failures, as in a running app.
    if (left > std::chrono::steady_clock::duration::zero()) a.locked_until = now + left;
  } else {
    a.failures = std::min(stored.failures, kMaxFailures - 1);
  }
  st.pin_attempts->with_lock([&](state::PinAttempts& held) { held = a; });
}

void clear_attempts(state::AppState& st) {
  st.pin_attempts->with_lock([&](state::PinAttempts& a) {
    a = state::PinAttempts{};
    persist(st, a, std::chrono::steady_clock::now());
  });
}

std::expected<void, std::string> set_pin(state::AppState& st, std::string_view pin,
                                         const std::optional<std::string>& current_pin) {
  if (st.is_locked()) return std::unexpected(std::string(kLocked));
  if (!is_valid_pin(pin)) return std::unexpected(std::string(kPinFormat));
  auto record = read_record();
  if (!record) return std::unexpected(record.error());
  if (record->has_value()) {
    if (!current_pin) return std::unexpected(std::string(kCurrentPinNeeded));
    auto match = pin_matches(*current_pin);
    if (!match) return std::unexpected(match.error());
    if (!*match) return std::unexpected(std::string(kWrongCurrentPin));
  }
  return save_pin(pin);
}

std::expected<void, std::string> disable_pin(state::AppState& st, std::string_view current_pin) {
  auto record = read_record();
  if (!record) return std::unexpected(record.error());
  if (record->has_value()) {
    auto match = pin_matches(current_pin);
    if (!match) return std::unexpected(match.error());
    if (!*match) return std::unexpected(std::string(kWrongPin));
    if (auto r = delete_pin(); !r) return std::unexpected(r.error());
  }
  clear_attempts(st);
  st.set_locked(false);
  return {};
}

std::expected<void, std::string> verify_pin(state::AppState& st, std::string_view pin,
                                            std::chrono::steady_clock::time_point now) {
  const auto refused = st.pin_attempts->with_lock([&](state::PinAttempts& a) -> std::optional<std::string> {
    if (a.locked_until && *a.locked_until > now)
      return fmt::format(kTooManyAttempts, seconds_left(*a.locked_until, now));
    if (a.locked_until) {
      a.failures = 0;
      a.locked_until.reset();
    }
    return std::nullopt;
  });
  if (refused) return std::unexpected(*refused);
  // The store read and the derivation run without the mutex.
  auto match = pin_matches(pin);
  if (!match) return std::unexpected(match.error());
  if (*match) {
    clear_attempts(st);
    st.set_locked(false);
    return {};
  }
  // The count reaches the data folder before the answer, so a restart
  // right after a wrong entry does not forget it.
  return st.pin_attempts->with_lock([&](state::PinAttempts& a) -> std::expected<void, std::string> {
    a.failures += 1;
    if (a.failures < kMaxFailures) {
      persist(st, a, now);
      return std::unexpected(std::string(kWrongPin));
    }
    a.failures = 0;
    a.locked_until = now + lockout_duration();
    persist(st, a, now);
    return std::unexpected(fmt::format(kTooManyAttempts, seconds_left(*a.locked_until, now)));
  });
}

void lock_app(state::AppState& st) {
  st.set_locked(true);
  // The creator's windows close on lock: an answer arriving later would be
  // thrown away after being paid for.
  st.cancel_prefix(state::kCreatorCancelPrefix);
}

models::SecurityStatus security_status(const state::AppState& st) {
  const auto record = read_record();
  return models::SecurityStatus{.pin_enabled = !record || record->has_value(), .locked = st.is_locked()};
}

std::chrono::milliseconds auth_time_limit() { return std::chrono::milliseconds(g_auth_limit_ms.load()); }
void set_auth_time_limit(std::chrono::milliseconds limit) { g_auth_limit_ms.store(limit.count()); }

std::expected<void, std::string> system_authenticate(std::string_view reason) {
  // The slot is shared with the callback: a reply after the wait has ended
  // lands in it and is dropped with it.
  auto slot = std::make_shared<state::Handover<platform::AuthOutcome>>();
  auto request = platform::device_authenticator()->start(std::string(reason),
                                                         [slot](platform::AuthOutcome o) { slot->put(std::move(o)); });
  std::optional<platform::AuthOutcome> outcome = slot->wait_for(auth_time_limit());
  if (request) request->cancel();
  request.reset();
  if (!outcome) return std::unexpected(std::string(kAuthTimedOut));
  return *outcome;
}

std::expected<void, std::string> authenticate_device_owner(state::TaskPool& pool, std::string_view reason) {
  if (utf8::is_blank(reason)) return std::unexpected(std::string(kNoReason));
  // A worker that fails (no thread for the check, no memory) reports it as
  // its result instead of ending the process.
  return state::run_and_wait(
      pool, [reason = std::string(reason)] { return system_authenticate(reason); },
      [](std::string_view why) -> std::expected<void, std::string> {
        return std::unexpected(fmt::format(kWorkerFailed, why));
      });
}

std::expected<void, std::string> reset_pin_with_system_auth(state::AppState& st, state::TaskPool& pool) {
  const auto record = read_record();
  // A read error is treated like an existing record: only the device owner
  // may open an app whose store cannot be read.
  if (!record || record->has_value()) {
    if (auto r = authenticate_device_owner(pool, kResetReason); !r) return std::unexpected(r.error());
    if (auto r = delete_pin(); !r) return std::unexpected(r.error());
  }
  clear_attempts(st);
  st.set_locked(false);
  return {};
}

}  // namespace vennic::security
