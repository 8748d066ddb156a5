// The secret store: the user's API key and PIN record, kept outside the
// database. On Linux it is the Secret Service (libsecret), items identified
// by the attributes service = kSecretService and account.
//
// Contract for every implementation:
// - `connect` reaches the store itself (for the Secret Service: the session
//   bus, the service and a session with it); its error means no item can
//   be addressed at all. The other calls may be made without it and then
//   report the same failure as their own.
// - `get` answers nullopt only when no item exists; an item that exists but
//   is locked or whose secret cannot be loaded is an error (fail closed).
// - `remove` of an absent item succeeds.
// - Error texts are the store's own reason, for the callers' "{}" texts.
//
// Thread-safety: implementations may be called from any thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vennic::platform {

inline constexpr std::string_view kSecretService = "com.vennic.desktop";

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  [[nodiscard]] virtual std::expected<void, std::string> connect() = 0;
  [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> get(std::string_view account) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> set(std::string_view account, std::string_view secret) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> remove(std::string_view account) = 0;
};

// The process-wide store used by every command. Defaults to the system's
// Secret Service; tests and the black-box tool may install another first.
[[nodiscard]] std::shared_ptr<SecretStore> secret_store();
void use_secret_store(std::shared_ptr<SecretStore> store);

// An in-memory store for tests (never chosen by the desktop program).
[[nodiscard]] std::shared_ptr<SecretStore> make_memory_secret_store();

// The Secret Service store (libsecret).
[[nodiscard]] std::shared_ptr<SecretStore> make_system_secret_store();

}  // namespace vennic::platform
