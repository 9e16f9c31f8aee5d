/*
 * Holds the checks run before any credential store call. Each returns an error only when
 * is_utf8_text rejects one of its inputs, and nullopt otherwise. Name errors carry the caller's
 * operation prefix, while the secret error is always worded for a write.
 */
#include "platform/credential_text.h"

#include <string>

#include "platform/utf8.h"

namespace vorameline::platform {

std::optional<CredentialStoreUnavailable> refuse_names(std::string_view op, std::string_view service,
                                                       std::string_view user) {
  if (!is_utf8_text(service) || !is_utf8_text(user))
    return CredentialStoreUnavailable{std::string(op) + ": the service or user name is not UTF-8 text without NUL bytes"};
  return std::nullopt;
}

std::optional<CredentialStoreUnavailable> refuse_secret(std::string_view secret) {
  if (!is_utf8_text(secret)) return CredentialStoreUnavailable{"write: the secret is not UTF-8 text without NUL bytes"};
  return std::nullopt;
}

}  // namespace vorameline::platform
