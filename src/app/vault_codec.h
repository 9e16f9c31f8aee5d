#pragma once
// JSON shapes of the vault's records as the client exchanges them (camelCase, fixed key order).
// Decoders raise ipc::decode::Failure; callers go through ipc::decode::decode_argument.

#include "ipc/json.h"
#include "vault/records.h"
#include "vault/security_probes.h"
#include "vault/vault.h"

namespace vorameline::app::vault_codec {

vault::PersonalData personal_data(const Json& value);
vault::LibraryPreferences library_preferences(const Json& value);
vault::HtmlReaderSettings html_reader_settings(const Json& value);
std::optional<vault::CatalogueCacheRecord> catalogue_cache(const Json& value);  // null → nullopt
vault::AccountImport account_import(const Json& value);
vault::DeviceBootstrapRecord device_bootstrap(const Json& value);
vault::KeepOfflineChange keep_offline_change(const Json& value);

Json encode(const vault::PersonalData& data);
Json encode(const vault::LibraryPreferences& library);
Json encode(const vault::AccountSnapshot& snapshot);
Json encode(const vault::DeviceBootstrapRecord& record);
Json encode(const std::vector<vault::KeepOfflineEntry>& entries);
// {ready: true, schemaVersion, databaseFilename, deviceId}
Json encode(const vault::StorageStatus& status);
// {sqlcipher, encryptedMedia, osKeyStore}, each {status: "passed" | "failed", detail}
Json encode(const vault::ProbeReport& report);

}  // namespace vorameline::app::vault_codec
