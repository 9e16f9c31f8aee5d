/*
 * Registers the commands that read and write the vault. Each request has a struct and a decoder
 * lambda; add_vault_command wraps them with the same steps: decode the "request" argument, refuse
 * if the vault is not open, run one vault function and turn its result into an answer, optionally
 * through an encoder. Because decoding comes first, a malformed request is refused with its decode
 * message even when the vault failed to open. Keep-offline changes are registered by hand to add a
 * shape check between those steps, and the status and probe commands take no request.
 */
#include "app/vault_commands.h"

#include "app/command_answers.h"
#include "app/vault_codec.h"
#include "ipc/decode.h"
#include "vault/account_data.h"
#include "vault/device_records.h"
#include "vault/security_probes.h"

namespace vorameline::app {

namespace {

namespace d = ipc::decode;
using ipc::Answer;

// Each request struct holds the decoded arguments of one command and is brace-initialized
// positionally by its decoder.
struct AccountRequest {
  std::string account_id;
};
struct ImportRequest {
  std::string account_id;
  std::int64_t migration_version;
  vault::AccountImport snapshot;
};
struct ConfirmRequest {
  std::string account_id;
  std::int64_t migration_version;
};
struct ReplaceRequest {
  std::string account_id;
  vault::PersonalData personal_data;
  vault::LibraryPreferences library_preferences;
};
struct ReaderSettingRequest {
  std::string account_id, scope;
  vault::HtmlReaderSettings settings;
};
struct CacheRequest {
  std::string account_id;
  std::optional<vault::CatalogueCacheRecord> cache;
};
struct CheckpointRequest {
  std::string account_id, collection, cursor;
};
struct BootstrapRequest {
  std::string account_id;
  vault::DeviceBootstrapRecord record;
};
struct KeepOfflineRequest {
  std::string account_id;
  vault::KeepOfflineChange change;
};
struct ConsentRequest {
  std::string account_id, consent;
};

// Shared by every command that needs only an account id; the record name given to d::record is the
// one its failures use.
AccountRequest account_request(const Json& v) { return {text_field(d::record(v, "LoadAccountRequest"), "accountId")}; }

// Every vault command: decode `request`, obtain the open vault, run one subsystem function.
template <typename Request, typename Body>
void add_vault_command(ipc::Router& router, ManagedState& state, const std::string& name,
                       std::function<Request(const Json&)> decode, Body body) {
  // The state is captured by reference, so it must outlive the router; the name is copied because
  // the lambda outlives the caller's string.
  router.add_sync(name, [&state, name, decode = std::move(decode), body](const Json& args) -> Answer {
    auto request = d::decode_argument<Request>(name, args, "request", decode);
    if (!request) return reject(request.error());
    // When the vault is missing, the refusal answers with the failure recorded at start-up.
    if (auto refused = unavailable(state, Needs::vault)) return *refused;
    return body(*state.vault, *request);
  });
}

// A generic lambda, so one object picks the vault_codec::encode overload from the type of the
// value it is given.
auto encode_value = [](const auto& value) { return vault_codec::encode(value); };

void register_account_data(ipc::Router& router, ManagedState& state) {
  add_vault_command<AccountRequest>(router, state, "desktop_load_account_data", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      return answer(vault::load_account_data(v, r.account_id), encode_value);
                                    });
  add_vault_command<ImportRequest>(
      router, state, "desktop_import_account_data",
      [](const Json& v) {
        d::record(v, "ImportAccountRequest");
        // migrationVersion must be an integer; the snapshot is decoded in full before the vault is
        // touched.
        return ImportRequest{text_field(v, "accountId"), d::integer(d::field(v, "migrationVersion")),
                             vault_codec::account_import(d::field(v, "snapshot"))};
      },
      [](vault::Vault& v, const ImportRequest& r) {
        return answer(vault::import_account_data(v, r.account_id, r.migration_version, r.snapshot));
      });
  add_vault_command<ConfirmRequest>(
      router, state, "desktop_confirm_account_migration",
      [](const Json& v) {
        d::record(v, "ConfirmMigrationRequest");
        return ConfirmRequest{text_field(v, "accountId"), d::integer(d::field(v, "migrationVersion"))};
      },
      [](vault::Vault& v, const ConfirmRequest& r) {
        return answer(vault::confirm_account_migration(v, r.account_id, r.migration_version));
      });
  add_vault_command<ReplaceRequest>(
      router, state, "desktop_replace_account_data",
      [](const Json& v) {
        d::record(v, "ReplaceAccountRequest");
        return ReplaceRequest{text_field(v, "accountId"), vault_codec::personal_data(d::field(v, "personalData")),
                              vault_codec::library_preferences(d::field(v, "libraryPreferences"))};
      },
      [](vault::Vault& v, const ReplaceRequest& r) {
        return answer(vault::replace_account_data(v, r.account_id, r.personal_data, r.library_preferences));
      });
  add_vault_command<ReaderSettingRequest>(
      router, state, "desktop_save_reader_document_setting",
      [](const Json& v) {
        d::record(v, "SaveReaderDocumentSettingRequest");
        return ReaderSettingRequest{text_field(v, "accountId"), text_field(v, "scope"),
                                    vault_codec::html_reader_settings(d::field(v, "settings"))};
      },
      [](vault::Vault& v, const ReaderSettingRequest& r) {
        return answer(vault::save_reader_document_setting(v, r.account_id, r.scope, r.settings));
      });
  add_vault_command<CacheRequest>(
      router, state, "desktop_replace_catalogue_cache",
      [](const Json& v) {
        d::record(v, "ReplaceCatalogueCacheRequest");
        // A missing "cache" key and an explicit null both pass nullopt to the vault.
        return CacheRequest{text_field(v, "accountId"),
                            v.contains("cache") ? vault_codec::catalogue_cache(v["cache"]) : std::nullopt};
      },
      [](vault::Vault& v, const CacheRequest& r) {
        return answer(vault::replace_catalogue_cache(v, r.account_id, r.cache));
      });
}

void register_device_records(ipc::Router& router, ManagedState& state) {
  add_vault_command<CheckpointRequest>(
      router, state, "desktop_read_sync_checkpoint",
      [](const Json& v) {
        d::record(v, "ReadSyncCheckpointRequest");
        // Reading needs no cursor, so the field is left empty and the read body never uses it.
        return CheckpointRequest{text_field(v, "accountId"), text_field(v, "collection"), {}};
      },
      [](vault::Vault& v, const CheckpointRequest& r) {
        // A collection with no cursor answers null rather than an empty string.
        return answer(vault::read_sync_checkpoint(v, r.account_id, r.collection),
                      [](const auto& cursor) { return cursor ? Json(*cursor) : Json(); });
      });
  add_vault_command<CheckpointRequest>(
      router, state, "desktop_write_sync_checkpoint",
      [](const Json& v) {
        d::record(v, "WriteSyncCheckpointRequest");
        return CheckpointRequest{text_field(v, "accountId"), text_field(v, "collection"), text_field(v, "cursor")};
      },
      [](vault::Vault& v, const CheckpointRequest& r) {
        return answer(vault::write_sync_checkpoint(v, r.account_id, r.collection, r.cursor));
      });
  add_vault_command<AccountRequest>(router, state, "desktop_read_device_bootstrap", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      // An account with no bootstrap record answers null.
                                      return answer(vault::read_device_bootstrap(v, r.account_id), [](const auto& rec) {
                                        return rec ? vault_codec::encode(*rec) : Json();
                                      });
                                    });
  add_vault_command<BootstrapRequest>(
      router, state, "desktop_write_device_bootstrap",
      [](const Json& v) {
        d::record(v, "WriteDeviceBootstrapRequest");
        return BootstrapRequest{text_field(v, "accountId"), vault_codec::device_bootstrap(d::field(v, "record"))};
      },
      [](vault::Vault& v, const BootstrapRequest& r) {
        return answer(vault::write_device_bootstrap(v, r.account_id, r.record));
      });
  add_vault_command<AccountRequest>(router, state, "desktop_list_resource_keep_offline", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      return answer(vault::list_resource_keep_offline(v, r.account_id), encode_value);
                                    });
  // The change's shape is checked before the vault is consulted: it has its own message.
  router.add_sync("desktop_apply_resource_keep_offline", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<KeepOfflineRequest>(
        "desktop_apply_resource_keep_offline", args, "request", [](const Json& v) {
          d::record(v, "ApplyKeepOfflineRequest");
          return KeepOfflineRequest{text_field(v, "accountId"), vault_codec::keep_offline_change(d::field(v, "change"))};
        });
    if (!request) return reject(request.error());
    // The shape check runs after decoding but before availability, so a malformed change gets
    // kInvalidKeepOfflineChange even when the vault could not open.
    if (!vault::is_well_formed(request->change)) return reject(vault::kInvalidKeepOfflineChange);
    if (auto refused = unavailable(state, Needs::vault)) return *refused;
    return answer(vault::apply_resource_keep_offline(*state.vault, request->account_id, request->change));
  });
  add_vault_command<AccountRequest>(router, state, "desktop_read_journal_sync_consent", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      // The consent is answered as a plain JSON string.
                                      return answer(vault::read_journal_sync_consent(v, r.account_id),
                                                    [](const std::string& consent) { return Json(consent); });
                                    });
  add_vault_command<ConsentRequest>(
      router, state, "desktop_write_journal_sync_consent",
      [](const Json& v) {
        d::record(v, "WriteJournalSyncConsentRequest");
        return ConsentRequest{text_field(v, "accountId"), text_field(v, "consent")};
      },
      [](vault::Vault& v, const ConsentRequest& r) {
        return answer(vault::write_journal_sync_consent(v, r.account_id, r.consent));
      });
}

}  // namespace

void register_vault_commands(ipc::Router& router, ManagedState& state) {
  // Takes no request; the only refusal is a vault that did not open.
  router.add_sync("desktop_storage_status", [&state](const Json&) -> Answer {
    if (auto refused = unavailable(state, Needs::vault)) return *refused;
    return answer(state.vault->storage_status(), encode_value);
  });
  register_account_data(router, state);
  register_device_records(router, state);
  // Never a rejection: each probe reports its own verdict.
  router.add_sync("run_security_probes", [&state](const Json&) -> Answer {
    // The probes use the credential store and the system temp folder directly, without the vault,
    // so they still answer when the vault failed to open.
    return vault_codec::encode(vault::run_security_probes({state.credentials, std::filesystem::temp_directory_path()}));
  });
}

}  // namespace vorameline::app
