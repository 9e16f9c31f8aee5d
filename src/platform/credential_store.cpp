#include "platform/credential_store.h"

#include <glib.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <memory>

#include "platform/credential_text.h"

namespace vorameline::platform {

namespace {

using Unavailable = CredentialStoreUnavailable;

// ---- libsecret ----

constexpr const char* kSchemaName = "org.quillore.Vorameline.Credential";

const SecretSchema* schema() {
  // DONT_MATCH_NAME: entries with the same two attributes made by other tools (secret-tool has
  // no schema name) are found and cleared too.
  static const SecretSchema instance = [] {
    SecretSchema s{};
    s.name = kSchemaName;
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &instance;
}

struct ErrorFree {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct PasswordFree {  // secret_password_free wipes before freeing
  void operator()(gchar* password) const noexcept { secret_password_free(password); }
};
struct HashTableUnref {
  void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct ItemListFree {
  void operator()(GList* items) const noexcept { g_list_free_full(items, g_object_unref); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Collects a GError written through an out-parameter into its owner.
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  ErrorPtr take() { return ErrorPtr(std::exchange(raw_, nullptr)); }
  ~ErrorSlot() {
    if (raw_) g_error_free(raw_);
  }

 private:
  GError* raw_ = nullptr;
};

Unavailable failed(std::string_view op, std::string_view call, const GError& error) {
  return Unavailable{std::string(op) + ": Secret Service " + std::string(call) + " failed: " + error.message + " (" +
                     g_quark_to_string(error.domain) + " " + std::to_string(error.code) + ")"};
}

Unavailable locked(std::string_view op) {
  return Unavailable{std::string(op) + ": the entry is in a locked keyring that could not be unlocked"};
}

// A copy of the secret with the terminating NUL libsecret needs, wiped when it goes.
class SecretCopy {
 public:
  explicit SecretCopy(std::string_view secret) : text_(secret) {}
  ~SecretCopy() { OPENSSL_cleanse(text_.data(), text_.size()); }
  SecretCopy(const SecretCopy&) = delete;
  SecretCopy& operator=(const SecretCopy&) = delete;
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

struct Key {
  std::string service;
  std::string user;
};

std::expected<ItemListPtr, Unavailable> find_items(std::string_view op, const Key& key, SecretSearchFlags flags) {
  HashTablePtr attributes(
      secret_attributes_build(schema(), "service", key.service.c_str(), "user", key.user.c_str(), nullptr));
  if (!attributes) return std::unexpected(Unavailable{std::string(op) + ": could not build the search attributes"});
  ErrorSlot error;
  ItemListPtr items(secret_service_search_sync(nullptr, schema(), attributes.get(),
                                               static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), nullptr,
                                               error.out()));
  if (auto e = error.take()) return std::unexpected(failed(op, "search", *e));
  return items;
}

bool any_locked(const GList* items) {
  for (const GList* it = items; it; it = it->next)
    if (secret_item_get_locked(SECRET_ITEM(it->data))) return true;
  return false;
}

// True when `item` is the one a store just wrote: our schema name, in the default collection.
bool is_our_stored_item(SecretItem* item, std::string_view default_collection_path) {
  HashTablePtr attributes(secret_item_get_attributes(item));
  const auto* name = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes.get(), "xdg:schema")) : nullptr;
  if (!name || std::string_view(name) != kSchemaName) return false;
  std::string_view path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  return path.size() > default_collection_path.size() && path.starts_with(default_collection_path) &&
         path[default_collection_path.size()] == '/';
}

}  // namespace

// ---- Secret Service ----

std::expected<std::optional<std::string>, CredentialStoreUnavailable> SecretServiceCredentialStore::read(
    std::string_view service, std::string_view user) {
  if (auto refused = refuse_names("read", service, user)) return std::unexpected(std::move(*refused));
  const Key key{std::string(service), std::string(user)};

  ErrorSlot error;
  PasswordPtr value(secret_password_lookup_sync(schema(), nullptr, error.out(), "service", key.service.c_str(), "user",
                                                key.user.c_str(), nullptr));
  if (auto e = error.take()) return std::unexpected(failed("read", "lookup", *e));
  if (value) return std::optional<std::string>(std::string(value.get()));

  // A lookup also answers "nothing" when the entry exists but its keyring stayed locked (the
  // unlock prompt was dismissed or could not be shown): that must not pass for an absent entry.
  auto items = find_items("read", key, SECRET_SEARCH_NONE);
  if (!items) return std::unexpected(std::move(items.error()));
  if (any_locked(items->get())) return std::unexpected(locked("read"));
  if (*items) return std::unexpected(Unavailable{"read: the entry holds no text"});
  return std::optional<std::string>();
}

std::expected<void, CredentialStoreUnavailable> SecretServiceCredentialStore::write(std::string_view service,
                                                                                    std::string_view user,
                                                                                    std::string_view secret) {
  if (auto refused = refuse_names("write", service, user)) return std::unexpected(std::move(*refused));
  if (auto refused = refuse_secret(secret)) return std::unexpected(std::move(*refused));
  const Key key{std::string(service), std::string(user)};
  const std::string label = "Vorameline: " + key.service + " / " + key.user;

  {
    SecretCopy copy(secret);
    ErrorSlot error;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), copy.c_str(), nullptr,
                               error.out(), "service", key.service.c_str(), "user", key.user.c_str(), nullptr);
    if (auto e = error.take()) return std::unexpected(failed("write", "store", *e));
  }

  // The store replaces only an item with exactly our attributes in the default collection. An
  // entry of the same service and user made by another tool (no schema name) or left in another
  // collection stays beside it and a later read could return that stale text: remove those.
  auto items = find_items("write", key, SECRET_SEARCH_NONE);
  if (!items) return std::unexpected(std::move(items.error()));
  if (!items->get() || !items->get()->next) return {};  // only the entry just written

  ErrorSlot error;
  ServicePtr secret_service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out()));
  if (auto e = error.take()) return std::unexpected(failed("write", "connection", *e));
  CollectionPtr collection(secret_collection_for_alias_sync(secret_service.get(), SECRET_COLLECTION_DEFAULT,
                                                            SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (auto e = error.take()) return std::unexpected(failed("write", "default collection lookup", *e));
  if (!collection) return std::unexpected(Unavailable{"write: the default collection vanished after the store"});
  const std::string collection_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));

  for (GList* it = items->get(); it; it = it->next) {
    auto* item = SECRET_ITEM(it->data);
    if (is_our_stored_item(item, collection_path)) continue;
    secret_item_delete_sync(item, nullptr, error.out());
    if (auto e = error.take()) return std::unexpected(failed("write", "removal of an older entry", *e));
  }
  return {};
}

std::expected<void, CredentialStoreUnavailable> SecretServiceCredentialStore::remove(std::string_view service,
                                                                                     std::string_view user) {
  if (auto refused = refuse_names("remove", service, user)) return std::unexpected(std::move(*refused));
  const Key key{std::string(service), std::string(user)};

  // Clearing skips entries of locked keyrings and still reports success: unlock them first (this
  // asks the user, as a read would) and fail if any stays locked.
  auto items = find_items("remove", key, SECRET_SEARCH_UNLOCK);
  if (!items) return std::unexpected(std::move(items.error()));
  if (!*items) return {};
  if (any_locked(items->get())) return std::unexpected(locked("remove"));

  ErrorSlot error;
  secret_password_clear_sync(schema(), nullptr, error.out(), "service", key.service.c_str(), "user", key.user.c_str(),
                             nullptr);
  if (auto e = error.take()) return std::unexpected(failed("remove", "clear", *e));
  return {};
}

}  // namespace vorameline::platform
