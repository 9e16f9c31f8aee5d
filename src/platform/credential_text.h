#pragma once
// What every credential store refuses before it calls anything: names and secrets that are not
// UTF-8 text without NUL bytes. A NUL byte would cut a C or UTF-16 string short (and address
// another entry); ill-formed UTF-8 would be rejected, or replaced, deep inside the system.

#include <optional>
#include <string_view>

#include "platform/credential_store.h"

namespace vorameline::platform {

std::optional<CredentialStoreUnavailable> refuse_names(std::string_view op, std::string_view service,
                                                       std::string_view user);
std::optional<CredentialStoreUnavailable> refuse_secret(std::string_view secret);

}  // namespace vorameline::platform
