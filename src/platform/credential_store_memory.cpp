/*
 * Keeps credentials in a map keyed by the pair of service and user, guarded by a single mutex that
 * every method locks. Each call checks the unavailable flag first, then the names (and for write,
 * the secret), and only then touches the map. A stored text is wiped with OPENSSL_cleanse when it
 * is overwritten or removed, and when the store is destroyed.
 */
#include "platform/credential_store.h"

#include <openssl/crypto.h>

#include "platform/credential_text.h"

namespace vorameline::platform {

namespace {
using Unavailable = CredentialStoreUnavailable;

Unavailable simulated(std::string_view op) {
  return Unavailable{std::string(op) + ": the in-memory credential store is set unavailable"};
}
}  // namespace

MemoryCredentialStore::~MemoryCredentialStore() {
  // Wipes each stored text in place before the map frees its buffer.
  for (auto& [key, secret] : entries_) OPENSSL_cleanse(secret.data(), secret.size());
}

std::expected<std::optional<std::string>, CredentialStoreUnavailable> MemoryCredentialStore::read(
    std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  // Unavailability is checked before the names, so a store set unavailable refuses even bad names
  // with the simulated error.
  if (unavailable_) return std::unexpected(simulated("read"));
  if (auto refused = refuse_names("read", service, user)) return std::unexpected(std::move(*refused));
  auto found = entries_.find({std::string(service), std::string(user)});
  if (found == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

std::expected<void, CredentialStoreUnavailable> MemoryCredentialStore::write(std::string_view service,
                                                                             std::string_view user,
                                                                             std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(simulated("write"));
  if (auto refused = refuse_names("write", service, user)) return std::unexpected(std::move(*refused));
  if (auto refused = refuse_secret(secret)) return std::unexpected(std::move(*refused));
  // The slot is made only after every check passes, so a refused write adds no empty entry. Wiping
  // the old text before assign clears tail bytes that a shorter new text would leave in the
  // buffer, or the whole old text that a longer one would free.
  std::string& slot = entries_[{std::string(service), std::string(user)}];
  OPENSSL_cleanse(slot.data(), slot.size());
  slot.assign(secret);
  return {};
}

std::expected<void, CredentialStoreUnavailable> MemoryCredentialStore::remove(std::string_view service,
                                                                              std::string_view user) {
  std::lock_guard lock(mutex_);
  if (unavailable_) return std::unexpected(simulated("remove"));
  if (auto refused = refuse_names("remove", service, user)) return std::unexpected(std::move(*refused));
  auto found = entries_.find({std::string(service), std::string(user)});
  // An absent pair counts as success: removing an absent entry succeeds.
  if (found == entries_.end()) return {};
  OPENSSL_cleanse(found->second.data(), found->second.size());
  entries_.erase(found);
  return {};
}

void MemoryCredentialStore::set_unavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

// Lets tests confirm that refused writes and removals left the map unchanged.
std::size_t MemoryCredentialStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace vorameline::platform
