// The secret store on Linux: the Secret Service (gnome-keyring, KeePassXC,
// KWallet) through libsecret.
//
// Items are matched by the attributes service = kSecretService and account
// only (not by schema name), as generic passwords are.
//
// Fail closed: libsecret's plain lookup answers a locked collection as if
// the item were missing, which would let a locked keyring open a PIN-locked
// app. So every read searches all matching items with unlock and
// load-secrets; an item that stays locked, or whose secret cannot be
// loaded, is an error, never "no item".
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "models/handle.h"
#include "models/try.h"
#include "models/utf8.h"
#include "platform/secret_store.h"

namespace vennic::platform {
namespace {

constexpr const char* kLabel = "Vennic ({})";

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.vennic.desktop",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// The error's own text, without the D-Bus error name in front; frees it.
std::string take_message(GError* error, std::string_view fallback) {
  if (error == nullptr) return std::string(fallback);
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string text = error->message != nullptr && *error->message != '\0' ? error->message : std::string(fallback);
  g_error_free(error);
  return text;
}

using Service = models::Owned<SecretService, g_object_unref>;
using Attributes = models::Owned<GHashTable, g_hash_table_unref>;
using Value = models::Owned<SecretValue, secret_value_unref>;
void free_items(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemList = models::Owned<GList, free_items>;

Attributes attributes(std::string_view account) {
  Attributes attrs(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attrs.get(), g_strdup("service"), g_strndup(kSecretService.data(), kSecretService.size()));
  g_hash_table_insert(attrs.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
  return attrs;
}

std::expected<Service, std::string> open_service() {
  GError* error = nullptr;
  Service service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!service) return std::unexpected(take_message(error, "the Secret Service is not available"));
  return service;
}

// Every item of `account`, unlocked where the service allows it.
std::expected<ItemList, std::string> search(SecretService* service, std::string_view account) {
  const Attributes attrs = attributes(account);
  GError* error = nullptr;
  const auto flags =
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  ItemList items(secret_service_search_sync(service, schema(), attrs.get(), flags, nullptr, &error));
  if (error != nullptr) return std::unexpected(take_message(error, "search failed"));
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    if (secret_item_get_locked(SECRET_ITEM(l->data))) return std::unexpected(std::string("the item is locked"));
  }
  return items;
}

// The secret of one item found by `search`.
std::expected<std::string, std::string> item_text(SecretItem* item) {
  Value value(secret_item_get_secret(item));
  if (!value) {
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error))
      return std::unexpected(take_message(error, "the secret could not be loaded"));
    value.reset(secret_item_get_secret(item));
  }
  if (!value) return std::unexpected(std::string("the secret could not be loaded"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::string(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
}

class SecretServiceStore final : public SecretStore {
 public:
  std::expected<void, std::string> connect() override {
    VTRY_VOID(open_service());
    return {};
  }

  std::expected<std::optional<std::string>, std::string> get(std::string_view account) override {
    VTRY(service, open_service());
    VTRY(items, search(service.get(), account));
    // Several items (in different collections) read as one: a non-blank
    // secret wins over blank ones, so a stray empty item cannot hide one.
    std::optional<std::string> found;
    for (GList* l = items.get(); l != nullptr; l = l->next) {
      VTRY(text, item_text(SECRET_ITEM(l->data)));
      if (!found || (utf8::is_blank(*found) && !utf8::is_blank(text))) found = std::move(text);
    }
    return found;
  }

  std::expected<void, std::string> set(std::string_view account, std::string_view secret) override {
    VTRY(service, open_service());
    const Attributes attrs = attributes(account);
    const Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = fmt::format(kLabel, account);
    GError* error = nullptr;
    // Replaces an item with the same attributes in the default collection.
    const gboolean ok = secret_service_store_sync(service.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), value.get(), nullptr, &error);
    if (!ok) return std::unexpected(take_message(error, "the secret could not be stored"));
    // Items of this account in other collections (written while another
    // collection was the default) are not replaced by the store above; a
    // read could still answer their old secret, so they are removed.
    VTRY(items, search(service.get(), account));
    for (GList* l = items.get(); l != nullptr; l = l->next) {
      VTRY(text, item_text(SECRET_ITEM(l->data)));
      if (text == secret) continue;
      GError* del_error = nullptr;
      if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &del_error))
        return std::unexpected(take_message(del_error, "an older item could not be deleted"));
    }
    return {};
  }

  std::expected<void, std::string> remove(std::string_view account) override {
    VTRY(service, open_service());
    VTRY(items, search(service.get(), account));
    for (GList* l = items.get(); l != nullptr; l = l->next) {
      GError* error = nullptr;
      if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &error))
        return std::unexpected(take_message(error, "the item could not be deleted"));
    }
    return {};  // no item: already deleted
  }
};

}  // namespace

std::shared_ptr<SecretStore> make_system_secret_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace vennic::platform
