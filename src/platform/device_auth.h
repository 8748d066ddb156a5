// Device-owner authentication: asking the person at the machine to prove
// they own the account (on Linux: polkit, action kResetPinAction, which
// asks for the user's own password through their authentication agent).
//
// `start` begins one check and returns at once; `done` is called at most
// once, on any thread, with success or the user-facing error text. After
// `cancel` the outcome may still arrive and callers ignore it. Destroying
// the request cancels it and waits until `done` can no longer run.
//
// Outcome texts of every implementation:
//   kAuthUnavailable  no authority / no system bus
//   kAuthCannotUse + ": " + cause  the check cannot be carried out
//   kAuthFailed       not authorised, or the user dismissed the prompt
//
// Thread-safety: `start` may be called from any thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vennic::platform {

inline constexpr std::string_view kResetPinAction = "com.vennic.desktop.reset-pin";

inline constexpr std::string_view kAuthUnavailable = "Система авторизации недоступна";
inline constexpr std::string_view kAuthCannotUse = "Системная авторизация недоступна";
inline constexpr std::string_view kAuthFailed = "Системная авторизация не пройдена";

using AuthOutcome = std::expected<void, std::string>;
using AuthDone = std::function<void(AuthOutcome)>;

class AuthRequest {
 public:
  virtual ~AuthRequest() = default;
  virtual void cancel() = 0;
};

class DeviceAuthenticator {
 public:
  virtual ~DeviceAuthenticator() = default;
  [[nodiscard]] virtual std::unique_ptr<AuthRequest> start(std::string reason, AuthDone done) = 0;
};

// The process-wide authenticator; defaults to polkit.
[[nodiscard]] std::shared_ptr<DeviceAuthenticator> device_authenticator();
void use_device_authenticator(std::shared_ptr<DeviceAuthenticator> auth);

// The polkit authenticator.
[[nodiscard]] std::shared_ptr<DeviceAuthenticator> make_polkit_authenticator();

// A scripted authenticator for tests (never chosen by the desktop program):
// Allow and Deny answer at once from another thread, Hang never answers
// until cancelled, Unavailable answers kAuthUnavailable.
enum class FakeAuth { Allow, Deny, Hang, Unavailable };
[[nodiscard]] std::shared_ptr<DeviceAuthenticator> make_fake_authenticator(FakeAuth mode);

}  // namespace vennic::platform
