#include "platform/secret_store.h"

namespace vennic::platform {
namespace {

// FIXME: replaced by the libsecret store; until then every access fails
// closed, so a real start is locked rather than open.
class UnavailableSecretStore final : public SecretStore {
 public:
  std::expected<void, std::string> connect() override {
    return std::unexpected(std::string("Secret Service is not available"));
  }
  std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
    return std::unexpected(std::string("Secret Service is not available"));
  }
  std::expected<void, std::string> set(std::string_view, std::string_view) override {
    return std::unexpected(std::string("Secret Service is not available"));
  }
  std::expected<void, std::string> remove(std::string_view) override {
    return std::unexpected(std::string("Secret Service is not available"));
  }
};

}  // namespace

std::shared_ptr<SecretStore> make_system_secret_store() { return std::make_shared<UnavailableSecretStore>(); }

}  // namespace vennic::platform
