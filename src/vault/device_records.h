#pragma once
// Small per-account records that belong to this device: sync cursors, the first offline
// download's bootstrap record, keep-offline choices and the journal sync consent. None of them
// waits for the account's migration. Each write is one statement.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "vault/records.h"
#include "vault/vault.h"

namespace vorameline::vault {

// A keep-offline change of the wrong shape is refused before the vault is consulted, with its
// own message (it is not a vault error).
inline constexpr const char* kInvalidKeepOfflineChange = "changement keepOffline local invalide";
bool is_well_formed(const KeepOfflineChange& change);

std::expected<std::optional<std::string>, VaultError> read_sync_checkpoint(Vault& vault, const std::string& account_id,
                                                                           const std::string& collection);
std::expected<void, VaultError> write_sync_checkpoint(Vault& vault, const std::string& account_id,
                                                      const std::string& collection, const std::string& cursor);
std::expected<std::optional<DeviceBootstrapRecord>, VaultError> read_device_bootstrap(Vault& vault,
                                                                                      const std::string& account_id);
std::expected<void, VaultError> write_device_bootstrap(Vault& vault, const std::string& account_id,
                                                       const DeviceBootstrapRecord& record);
std::expected<std::vector<KeepOfflineEntry>, VaultError> list_resource_keep_offline(Vault& vault,
                                                                                    const std::string& account_id);
// The change must be well formed (see above).
std::expected<void, VaultError> apply_resource_keep_offline(Vault& vault, const std::string& account_id,
                                                            const KeepOfflineChange& change);
// "enabled", "disabled" or "unknown".
std::expected<std::string, VaultError> read_journal_sync_consent(Vault& vault, const std::string& account_id);
std::expected<void, VaultError> write_journal_sync_consent(Vault& vault, const std::string& account_id,
                                                           const std::string& consent);

}  // namespace vorameline::vault
