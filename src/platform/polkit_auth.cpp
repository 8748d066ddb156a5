// Device-owner authentication through polkit.
//
// The check runs the blocking polkit call on a thread of its own with a
// GCancellable, so a caller that gives up (the 180-second limit) cancels it
// and the thread ends promptly. User interaction is allowed: the user's
// authentication agent shows the action's message and asks for the
// password (auth_self in packaging/com.vennic.desktop.policy).
#include <sys/types.h>
#include <unistd.h>

#define POLKIT_AGENT_I_KNOW_API_IS_SUBJECT_TO_CHANGE
#include <polkit/polkit.h>

#include <thread>

#include <fmt/format.h>

#include "models/handle.h"
#include "platform/device_auth.h"

namespace vennic::platform {
namespace {

constexpr std::string_view kNoAgentCause = "no authentication agent is available";

std::string take_message(GError* error) {
  if (error == nullptr) return "unknown error";
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string text = error->message != nullptr ? error->message : "unknown error";
  g_error_free(error);
  return text;
}

AuthOutcome check(GCancellable* cancellable) {
  GError* error = nullptr;
  const models::Owned<PolkitAuthority, g_object_unref> authority(polkit_authority_get_sync(cancellable, &error));
  if (!authority) {
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::string(kAuthUnavailable));
  }
  const models::Owned<PolkitSubject, g_object_unref> subject(
      polkit_unix_process_new_for_owner(static_cast<gint>(getpid()), 0, static_cast<gint>(getuid())));
  const models::Owned<PolkitAuthorizationResult, g_object_unref> result(polkit_authority_check_authorization_sync(
      authority.get(), subject.get(), std::string(kResetPinAction).c_str(), nullptr,
      POLKIT_CHECK_AUTHORIZATION_FLAGS_ALLOW_USER_INTERACTION, cancellable, &error));
  if (!result) {
    // A cancelled check is answered by the caller's own time-limit text;
    // this outcome is then ignored.
    return std::unexpected(fmt::format("{}: {}", kAuthCannotUse, take_message(error)));
  }
  AuthOutcome outcome;
  if (polkit_authorization_result_get_is_authorized(result.get())) {
    outcome = {};
  } else if (polkit_authorization_result_get_is_challenge(result.get())) {
    // Authentication is needed but polkit found no agent to ask with.
    outcome = std::unexpected(fmt::format("{}: {}", kAuthCannotUse, kNoAgentCause));
  } else {
    outcome = std::unexpected(std::string(kAuthFailed));
  }
  return outcome;
}

class PolkitRequest final : public AuthRequest {
 public:
  explicit PolkitRequest(AuthDone done) : cancellable_(g_cancellable_new()) {
    thread_ = std::thread([c = cancellable_.get(), done = std::move(done)] { done(check(c)); });
  }
  ~PolkitRequest() override {
    cancel();
    if (thread_.joinable()) thread_.join();
  }
  void cancel() override { g_cancellable_cancel(cancellable_.get()); }

 private:
  models::Owned<GCancellable, g_object_unref> cancellable_;  // outlives the thread (declared first)
  std::thread thread_;
};

class PolkitAuthenticator final : public DeviceAuthenticator {
 public:
  std::unique_ptr<AuthRequest> start(std::string, AuthDone done) override {
    return std::make_unique<PolkitRequest>(std::move(done));
  }
};

}  // namespace

std::shared_ptr<DeviceAuthenticator> make_polkit_authenticator() { return std::make_shared<PolkitAuthenticator>(); }

}  // namespace vennic::platform
