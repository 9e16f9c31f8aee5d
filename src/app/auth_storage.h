#pragma once
// Where the desktop keeps the member's sign-in session: the credential store, one entry per
// storage key of the auth client, instead of the web view's storage in the clear. Values are
// secrets: never logged, never shown.

#include <expected>
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace vorameline::app {

inline constexpr const char* kAuthStorageService = "org.quillore.vorameline.session";
inline constexpr std::size_t kAuthStorageMaxValueBytes = 256 * 1024;

std::expected<std::optional<std::string>, std::string> auth_storage_get(platform::CredentialStore& store,
                                                                        const std::string& key);
std::expected<void, std::string> auth_storage_set(platform::CredentialStore& store, const std::string& key,
                                                  const std::string& value);
std::expected<void, std::string> auth_storage_remove(platform::CredentialStore& store, const std::string& key);

// Links from the backend open in the member's browser: only absolute http and https URLs.
std::expected<void, std::string> check_external_link(const std::string& url);

}  // namespace vorameline::app
