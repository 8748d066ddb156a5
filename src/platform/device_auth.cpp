/*
 * Holds the process-wide authenticator behind a mutex, creating the polkit one on first use, and
 * provides the scripted one for tests.
 */
#include "platform/device_auth.h"

#include <mutex>
#include <thread>

namespace vennic::platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<DeviceAuthenticator> g_auth;

// Answers on its own thread, as a system reply would arrive.
class FakeRequest final : public AuthRequest {
 public:
  FakeRequest(FakeAuth mode, AuthDone done) {
    // No thread is started and the callback is dropped, so this request stays silent even after
    // cancel.
    if (mode == FakeAuth::Hang) return;
    thread_ = std::jthread([mode, done = std::move(done)] {
      switch (mode) {
        case FakeAuth::Allow: done({}); break;
        case FakeAuth::Deny: done(std::unexpected(std::string(kAuthFailed))); break;
        default: done(std::unexpected(std::string(kAuthUnavailable))); break;
      }
    });
  }
  void cancel() override {}

 private:
  // The jthread joins when the request is destroyed, so the callback has finished by then.
  std::jthread thread_;
};

class FakeAuthenticator final : public DeviceAuthenticator {
 public:
  explicit FakeAuthenticator(FakeAuth mode) : mode_(mode) {}
  std::unique_ptr<AuthRequest> start(std::string, AuthDone done) override {
    return std::make_unique<FakeRequest>(mode_, std::move(done));
  }

 private:
  FakeAuth mode_;
};

}  // namespace

std::shared_ptr<DeviceAuthenticator> device_authenticator() {
  std::lock_guard lock(g_mutex);
  // Installing a null pointer brings polkit back: the next call finds none and creates it. The
  // lock keeps two first callers from creating two.
  if (!g_auth) g_auth = make_polkit_authenticator();
  return g_auth;
}

void use_device_authenticator(std::shared_ptr<DeviceAuthenticator> auth) {
  std::lock_guard lock(g_mutex);
  g_auth = std::move(auth);
}

std::shared_ptr<DeviceAuthenticator> make_fake_authenticator(FakeAuth mode) {
  return std::make_shared<FakeAuthenticator>(mode);
}

}  // namespace vennic::platform
