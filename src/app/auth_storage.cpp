/*
 * Reads, writes and removes session values in the credential store under one fixed service name,
 * checking each key first. It also vets external links as absolute http or https URLs with a host.
 * Every failure comes back as a fixed message string.
 */
#include "app/auth_storage.h"

#include "platform/http_client.h"
#include "vault/text_checks.h"

namespace vorameline::app {

namespace {
const char* const kInvalidKey = "la clé de session est invalide";
const char* const kTooLarge = "la session dépasse la taille autorisée";
const char* const kStoreUnavailable = "le coffre natif ne permet pas de conserver la session";

bool valid_key(const std::string& key) { return vault::is_checked_text(key, 256); }
}  // namespace

std::expected<std::optional<std::string>, std::string> auth_storage_get(platform::CredentialStore& store,
                                                                        const std::string& key) {
  if (!valid_key(key)) return std::unexpected(kInvalidKey);
  auto value = store.read(kAuthStorageService, key);
  // A read that yields nothing is reported as an unavailable store; otherwise its optional value,
  // present or not, is passed on.
  if (!value) return std::unexpected(kStoreUnavailable);
  return *value;
}

std::expected<void, std::string> auth_storage_set(platform::CredentialStore& store, const std::string& key,
                                                  const std::string& value) {
  if (!valid_key(key)) return std::unexpected(kInvalidKey);
  // Values longer than kAuthStorageMaxValueBytes (262144 bytes) or holding a NUL byte are refused
  // before the store is touched.
  if (value.size() > kAuthStorageMaxValueBytes || value.find('\0') != std::string::npos)
    return std::unexpected(kTooLarge);
  if (!store.write(kAuthStorageService, key, value)) return std::unexpected(kStoreUnavailable);
  return {};
}

std::expected<void, std::string> auth_storage_remove(platform::CredentialStore& store, const std::string& key) {
  if (!valid_key(key)) return std::unexpected(kInvalidKey);
  if (!store.remove(kAuthStorageService, key)) return std::unexpected(kStoreUnavailable);
  return {};
}

std::expected<void, std::string> check_external_link(const std::string& url) {
  // URLs longer than 8192 characters are not parsed and are refused like unparsable ones.
  auto parts = url.size() <= 8192 ? platform::parse_absolute_url(url) : std::nullopt;
  if (!parts || (parts->scheme != "https" && parts->scheme != "http") || parts->host.empty())
    return std::unexpected("ce lien ne peut pas être ouvert");
  return {};
}

}  // namespace vorameline::app
