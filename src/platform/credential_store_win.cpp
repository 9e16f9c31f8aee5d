/*
 * Keeps secrets in the Windows Credential Manager as generic credentials, one per service and user
 * pair. Read, write and remove each start with target_name, which applies the shared name checks,
 * escapes the service and converts the result to UTF-16 within the system's length limit. Failures
 * come back as CredentialStoreUnavailable values whose message starts with the operation name. An
 * entry that does not exist is not an error: read returns an empty result and remove succeeds.
 */
#include <windows.h>
#include <wincred.h>

#include <openssl/crypto.h>

#include <memory>

#include "platform/credential_store.h"
#include "platform/credential_text.h"
#include "platform/utf8.h"
#include "platform/windows_system.h"

namespace vorameline::platform {

namespace {

using Unavailable = CredentialStoreUnavailable;

// Deleter for the CREDENTIALW that CredReadW allocates, so read frees it and wipes its blob on
// each return path.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const noexcept {
    // The blob may hold a key: wiped before the system frees it.
    if (credential->CredentialBlob) OPENSSL_cleanse(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
  }
};

// Builds the error for a failed system call: op "read", call "CredReadW" and code 5 give "read:
// Credential Manager CredReadW failed (error 5)".
Unavailable failed(std::string_view op, std::string_view call, DWORD code) {
  return Unavailable{std::string(op) + ": Credential Manager " + std::string(call) + " failed (error " +
                     std::to_string(code) + ")"};
}

// "service:user", with ':' and '\' of the service escaped by '\': the first bare ':' ends it.
std::expected<std::wstring, Unavailable> target_name(std::string_view op, std::string_view service,
                                                     std::string_view user) {
  if (auto refused = refuse_names(op, service, user)) return std::unexpected(std::move(*refused));
  std::string target;
  // Escaping only the service is enough because the first bare ':' ends it and the rest is the
  // user. Service "a:b" with user "c" gives "a\:b:c", which differs from service "a" with user
  // "b:c", giving "a:b:c".
  for (char c : service) {
    if (c == ':' || c == '\\') target += '\\';
    target += c;
  }
  target += ':';
  target += user;
  auto wide = utf8_to_wide(target);
  if (!wide) return std::unexpected(Unavailable{std::string(op) + ": the target name cannot be converted to UTF-16"});
  // The limit counts UTF-16 units, so it is checked after the conversion, not on the UTF-8 bytes.
  if (wide->size() > CRED_MAX_GENERIC_TARGET_NAME_LENGTH)
    return std::unexpected(Unavailable{std::string(op) + ": the service and user names are too long"});
  return std::move(*wide);
}

}  // namespace

std::expected<std::optional<std::string>, CredentialStoreUnavailable> WindowsCredentialStore::read(
    std::string_view service, std::string_view user) {
  auto target = target_name("read", service, user);
  if (!target) return std::unexpected(std::move(target.error()));
  CREDENTIALW* raw = nullptr;
  if (!CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
    const DWORD code = GetLastError();
    // A missing entry is an empty optional, not a failure.
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(failed("read", "CredReadW", code));
  }
  // From here every return frees the credential and wipes its blob.
  std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
  std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  // A blob that is not UTF-8 text without NUL bytes is refused, and the copy is wiped first since
  // it may still hold secret bytes.
  if (!is_utf8_text(secret)) {
    OPENSSL_cleanse(secret.data(), secret.size());
    return std::unexpected(Unavailable{"read: the entry holds no text"});
  }
  return std::optional<std::string>(std::move(secret));
}

std::expected<void, CredentialStoreUnavailable> WindowsCredentialStore::write(std::string_view service,
                                                                              std::string_view user,
                                                                              std::string_view secret) {
  auto target = target_name("write", service, user);
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto refused = refuse_secret(secret)) return std::unexpected(std::move(*refused));
  // This check also keeps the DWORD cast below from truncating the size.
  if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
    return std::unexpected(Unavailable{"write: the secret is longer than a credential holds"});
  auto wide_user = utf8_to_wide(user);
  if (!wide_user) return std::unexpected(Unavailable{"write: the user name cannot be converted to UTF-16"});
  std::wstring comment = L"Vorameline";

  // Every pointer placed in the structure refers to locals that live until CredWriteW returns.
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target->data();
  credential.UserName = wide_user->data();
  credential.Comment = comment.data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  // The system copies the blob; it is only read from here.
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  if (!CredWriteW(&credential, 0)) return std::unexpected(failed("write", "CredWriteW", GetLastError()));
  return {};
}

std::expected<void, CredentialStoreUnavailable> WindowsCredentialStore::remove(std::string_view service,
                                                                               std::string_view user) {
  auto target = target_name("remove", service, user);
  if (!target) return std::unexpected(std::move(target.error()));
  // Deleting an entry that is already gone counts as success, so remove can be repeated safely.
  if (!CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_FOUND) return std::unexpected(failed("remove", "CredDeleteW", code));
  }
  return {};
}

}  // namespace vorameline::platform
