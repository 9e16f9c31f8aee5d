#pragma once
// The vault's commands, each argument a `request` record (JSON shapes in vault_codec.h):
//   desktop_storage_status                                  → {ready, schemaVersion, databaseFilename, deviceId}
//   desktop_load_account_data            {accountId}        → the account's snapshot
//   desktop_import_account_data          {accountId, migrationVersion, snapshot} → null
//   desktop_confirm_account_migration    {accountId, migrationVersion} → null
//   desktop_replace_account_data         {accountId, personalData, libraryPreferences} → null
//   desktop_save_reader_document_setting {accountId, scope, settings} → null
//   desktop_replace_catalogue_cache      {accountId, cache?} → null
//   desktop_read_sync_checkpoint         {accountId, collection} → the cursor or null
//   desktop_write_sync_checkpoint        {accountId, collection, cursor} → null
//   desktop_read_device_bootstrap        {accountId}        → the record or null
//   desktop_write_device_bootstrap       {accountId, record} → null
//   desktop_list_resource_keep_offline   {accountId}        → [{resourceId, keepOffline}]
//   desktop_apply_resource_keep_offline  {accountId, change} → null
//   desktop_read_journal_sync_consent    {accountId}        → "enabled", "disabled" or "unknown"
//   desktop_write_journal_sync_consent   {accountId, consent} → null
//   run_security_probes                                     → the self-check's three verdicts, never a rejection

#include "app/managed_state.h"
#include "ipc/router.h"

namespace vorameline::app {

// `state` must outlive the router.
void register_vault_commands(ipc::Router& router, ManagedState& state);

}  // namespace vorameline::app
