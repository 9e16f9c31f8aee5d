#pragma once
// The operating system's credential store: small secrets (keys as text) addressed by a service
// name and a user name. On Linux it is the Secret Service (the desktop keyring) through
// libsecret, on Windows the Credential Manager; tests use the in-memory store below. There is
// never a plaintext fallback.

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorameline::platform {

// The store could not be reached, is locked, or refused the operation. `detail` is for
// diagnostics only and never contains a secret.
struct CredentialStoreUnavailable {
  std::string detail;
};

// Names and secrets are UTF-8 text without NUL bytes; anything else is refused with
// CredentialStoreUnavailable rather than cut short.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored text, or nullopt when no entry exists.
  virtual std::expected<std::optional<std::string>, CredentialStoreUnavailable> read(std::string_view service,
                                                                                     std::string_view user) = 0;
  // Creates or replaces the entry.
  virtual std::expected<void, CredentialStoreUnavailable> write(std::string_view service, std::string_view user,
                                                                std::string_view secret) = 0;
  // Removes the entry; removing an absent entry succeeds.
  virtual std::expected<void, CredentialStoreUnavailable> remove(std::string_view service, std::string_view user) = 0;
};

#ifdef _WIN32
// The Credential Manager: one generic credential per entry, persisted on this machine for this
// user, its target name made of the service and user names (the service's ':' and '\\' escaped,
// so that no two pairs share a target), the secret kept as its UTF-8 bytes.
class WindowsCredentialStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, CredentialStoreUnavailable> read(std::string_view service,
                                                                             std::string_view user) override;
  std::expected<void, CredentialStoreUnavailable> write(std::string_view service, std::string_view user,
                                                        std::string_view secret) override;
  std::expected<void, CredentialStoreUnavailable> remove(std::string_view service, std::string_view user) override;
};
using SystemCredentialStore = WindowsCredentialStore;
#else
// The Secret Service of the user's D-Bus session. Entries carry the attributes "service" and
// "user" and go to the default collection.
class SecretServiceCredentialStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, CredentialStoreUnavailable> read(std::string_view service,
                                                                             std::string_view user) override;
  std::expected<void, CredentialStoreUnavailable> write(std::string_view service, std::string_view user,
                                                        std::string_view secret) override;
  std::expected<void, CredentialStoreUnavailable> remove(std::string_view service, std::string_view user) override;
};
using SystemCredentialStore = SecretServiceCredentialStore;
#endif

// In memory, for tests; `set_unavailable` makes every call fail as an unreachable store would.
class MemoryCredentialStore final : public CredentialStore {
 public:
  MemoryCredentialStore() = default;
  ~MemoryCredentialStore() override;  // wipes the stored secrets

  std::expected<std::optional<std::string>, CredentialStoreUnavailable> read(std::string_view service,
                                                                             std::string_view user) override;
  std::expected<void, CredentialStoreUnavailable> write(std::string_view service, std::string_view user,
                                                        std::string_view secret) override;
  std::expected<void, CredentialStoreUnavailable> remove(std::string_view service, std::string_view user) override;

  void set_unavailable(bool unavailable);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  bool unavailable_ = false;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace vorameline::platform
