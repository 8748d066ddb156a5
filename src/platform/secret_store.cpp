/*
 * Keeps one process-wide store behind a mutex, built on first request unless one was installed
 * earlier, and offers a map-backed store whose items last only as long as the object.
 */
#include "platform/secret_store.h"

#include <map>
#include <mutex>

namespace vennic::platform {
namespace {

class MemorySecretStore final : public SecretStore {
 public:
  std::expected<void, std::string> connect() override { return {}; }
  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto it = items_.find(std::string(account));
    if (it == items_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  std::expected<void, std::string> set(std::string_view account, std::string_view secret) override {
    std::lock_guard lock(mutex_);
    items_[std::string(account)] = std::string(secret);
    return {};
  }
  std::expected<void, std::string> remove(std::string_view account) override {
    std::lock_guard lock(mutex_);
    items_.erase(std::string(account));
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
};

// Guards the g_store pointer only; calls on the store run outside this lock, so an implementation
// does its own locking.
std::mutex g_mutex;
std::shared_ptr<SecretStore> g_store;

}  // namespace

std::shared_ptr<SecretStore> make_memory_secret_store() { return std::make_shared<MemorySecretStore>(); }

std::shared_ptr<SecretStore> secret_store() {
  std::lock_guard lock(g_mutex);
  // Built under the lock, so two first callers cannot create two stores. A null passed to
  // use_secret_store brings this default back on the next call.
  if (!g_store) g_store = make_system_secret_store();
  return g_store;
}

void use_secret_store(std::shared_ptr<SecretStore> store) {
  std::lock_guard lock(g_mutex);
  g_store = std::move(store);
}

}  // namespace vennic::platform
