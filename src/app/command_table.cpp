#include "app/command_table.h"

#include "app/auth_storage.h"
#include "app/vault_codec.h"
#include <thread>

#include "download_manager/download_jobs.h"
#include "ipc/decode.h"
#include "ipc/json_text.h"
#include "vault/account_data.h"
#include "vault/device_records.h"
#include "vault/security_probes.h"

namespace vorameline::app {

namespace {

namespace d = ipc::decode;
using ipc::Answer;

Answer reject(const std::string& message) { return std::unexpected(Json(message)); }

std::string text_field(const Json& v, std::string_view key) { return d::text(d::field(v, key)); }

// Every vault command: decode `request`, obtain the open vault, run one subsystem function.
template <typename Request, typename Body>
void add_vault_command(ipc::Router& router, ManagedState& state, const std::string& name,
                       std::function<Request(const Json&)> decode, Body body) {
  router.add_sync(name, [&state, name, decode = std::move(decode), body](const Json& args) -> Answer {
    auto request = d::decode_argument<Request>(name, args, "request", decode);
    if (!request) return reject(request.error());
    if (!state.vault) return reject(state.vault_failure.empty() ? vault::kVaultNotAvailable : state.vault_failure);
    std::expected<Json, vault::VaultError> result = body(*state.vault, *request);
    if (!result) return reject(result.error().message());
    return *result;
  });
}

// Adapts a subsystem result to the JSON answer.
template <typename T, typename Encode>
std::expected<Json, vault::VaultError> answer(std::expected<T, vault::VaultError> result, Encode encode) {
  if (!result) return std::unexpected(result.error());
  return encode(*result);
}
std::expected<Json, vault::VaultError> answer_null(std::expected<void, vault::VaultError> result) {
  if (!result) return std::unexpected(result.error());
  return Json();
}

struct AccountRequest {
  std::string account_id;
};
AccountRequest account_request(const Json& v) { return {text_field(d::record(v, "LoadAccountRequest"), "accountId")}; }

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

void register_vault_commands(ipc::Router& router, ManagedState& state) {
  router.add_sync("desktop_storage_status", [&state](const Json&) -> Answer {
    if (!state.vault) return reject(state.vault_failure.empty() ? vault::kVaultNotAvailable : state.vault_failure);
    auto status = state.vault->storage_status();
    if (!status) return reject(status.error().message());
    return *status;
  });

  add_vault_command<AccountRequest>(router, state, "desktop_load_account_data", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      return answer(vault::load_account_data(v, r.account_id),
                                                    [](const auto& s) { return vault_codec::encode(s); });
                                    });
  add_vault_command<ImportRequest>(
      router, state, "desktop_import_account_data",
      [](const Json& v) {
        d::record(v, "ImportAccountRequest");
        return ImportRequest{text_field(v, "accountId"), d::integer(d::field(v, "migrationVersion")),
                             vault_codec::account_import(d::field(v, "snapshot"))};
      },
      [](vault::Vault& v, const ImportRequest& r) {
        return answer_null(vault::import_account_data(v, r.account_id, r.migration_version, r.snapshot));
      });
  add_vault_command<ConfirmRequest>(
      router, state, "desktop_confirm_account_migration",
      [](const Json& v) { d::record(v, "ConfirmMigrationRequest");
        return ConfirmRequest{text_field(v, "accountId"), d::integer(d::field(v, "migrationVersion"))}; },
      [](vault::Vault& v, const ConfirmRequest& r) {
        return answer_null(vault::confirm_account_migration(v, r.account_id, r.migration_version));
      });
  add_vault_command<ReplaceRequest>(
      router, state, "desktop_replace_account_data",
      [](const Json& v) {
        d::record(v, "ReplaceAccountRequest");
        return ReplaceRequest{text_field(v, "accountId"), vault_codec::personal_data(d::field(v, "personalData")),
                              vault_codec::library_preferences(d::field(v, "libraryPreferences"))};
      },
      [](vault::Vault& v, const ReplaceRequest& r) {
        return answer_null(vault::replace_account_data(v, r.account_id, r.personal_data, r.library_preferences));
      });
  add_vault_command<ReaderSettingRequest>(
      router, state, "desktop_save_reader_document_setting",
      [](const Json& v) {
        d::record(v, "SaveReaderDocumentSettingRequest");
        return ReaderSettingRequest{text_field(v, "accountId"), text_field(v, "scope"),
                                    vault_codec::html_reader_settings(d::field(v, "settings"))};
      },
      [](vault::Vault& v, const ReaderSettingRequest& r) {
        return answer_null(vault::save_reader_document_setting(v, r.account_id, r.scope, r.settings));
      });
  add_vault_command<CacheRequest>(
      router, state, "desktop_replace_catalogue_cache",
      [](const Json& v) { d::record(v, "ReplaceCatalogueCacheRequest");
        return CacheRequest{text_field(v, "accountId"), v.contains("cache") ? vault_codec::catalogue_cache(v["cache"]) : std::nullopt}; },
      [](vault::Vault& v, const CacheRequest& r) {
        return answer_null(vault::replace_catalogue_cache(v, r.account_id, r.cache));
      });

  add_vault_command<CheckpointRequest>(
      router, state, "desktop_read_sync_checkpoint",
      [](const Json& v) { d::record(v, "ReadSyncCheckpointRequest");
        return CheckpointRequest{text_field(v, "accountId"), text_field(v, "collection"), {}}; },
      [](vault::Vault& v, const CheckpointRequest& r) {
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
        return answer_null(vault::write_sync_checkpoint(v, r.account_id, r.collection, r.cursor));
      });
  add_vault_command<AccountRequest>(router, state, "desktop_read_device_bootstrap", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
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
        return answer_null(vault::write_device_bootstrap(v, r.account_id, r.record));
      });
  add_vault_command<AccountRequest>(router, state, "desktop_list_resource_keep_offline", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      return answer(vault::list_resource_keep_offline(v, r.account_id),
                                                    [](const auto& e) { return vault_codec::encode(e); });
                                    });
  // The change's shape is checked before the vault is consulted: it has its own message.
  router.add_sync("desktop_apply_resource_keep_offline", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<KeepOfflineRequest>(
        "desktop_apply_resource_keep_offline", args, "request", [](const Json& v) {
          d::record(v, "ApplyKeepOfflineRequest");
        return KeepOfflineRequest{text_field(v, "accountId"), vault_codec::keep_offline_change(d::field(v, "change"))};
        });
    if (!request) return reject(request.error());
    if (!vault::is_well_formed(request->change)) return reject(vault::kInvalidKeepOfflineChange);
    if (!state.vault) return reject(state.vault_failure.empty() ? vault::kVaultNotAvailable : state.vault_failure);
    auto applied = vault::apply_resource_keep_offline(*state.vault, request->account_id, request->change);
    if (!applied) return reject(applied.error().message());
    return Json();
  });
  add_vault_command<AccountRequest>(router, state, "desktop_read_journal_sync_consent", account_request,
                                    [](vault::Vault& v, const AccountRequest& r) {
                                      return answer(vault::read_journal_sync_consent(v, r.account_id),
                                                    [](const std::string& consent) { return Json(consent); });
                                    });
  add_vault_command<ConsentRequest>(
      router, state, "desktop_write_journal_sync_consent",
      [](const Json& v) { d::record(v, "WriteJournalSyncConsentRequest");
        return ConsentRequest{text_field(v, "accountId"), text_field(v, "consent")}; },
      [](vault::Vault& v, const ConsentRequest& r) {
        return answer_null(vault::write_journal_sync_consent(v, r.account_id, r.consent));
      });
}

struct ResourceIdentity {
  std::string account_id, resource_id;
};
ResourceIdentity resource_identity(const Json& v) {
  d::record(v, "ResourceIdentityRequest");
  return {text_field(v, "accountId"), text_field(v, "resourceId")};
}

std::uint64_t unsigned_integer(const Json& value) {
  auto n = d::integer(value);
  if (n < 0) throw d::Failure{"invalid value: integer `" + value.dump() + "`, expected u64"};
  return static_cast<std::uint64_t>(n);
}

struct BeginImportRequest {
  std::string account_id;
  resource_store::ImportDescriptor descriptor;
};
struct AppendImportRequest {
  std::string upload_id;
  std::vector<std::uint8_t> bytes;
};
struct UploadIdentity {
  std::string upload_id;
};
struct ReadChunkRequest {
  std::string account_id, resource_id;
  std::uint64_t chunk_index;
};

// The bytes of an append: a JSON array of integers 0–255, decoded without intermediate copies.
std::vector<std::uint8_t> byte_array(const Json& value) {
  if (value.is_binary()) return value.get_binary();  // raw bytes from the window's binary door
  const Json& list = d::sequence(value);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(list.size());
  for (const Json& element : list) {
    if (!element.is_number_unsigned() && !element.is_number_integer()) d::integer(element);
    auto n = element.get<std::int64_t>();
    if (n < 0 || n > 255) throw d::Failure{"invalid value: integer `" + element.dump() + "`, expected u8"};
    bytes.push_back(static_cast<std::uint8_t>(n));
  }
  return bytes;
}

Answer resource_failure(media_crypto::ResourceErrorKind kind) { return reject(media_crypto::message(kind)); }

// The store's state is consulted first, then the vault's when the command needs it.
std::optional<Answer> unavailable(const ManagedState& state, bool needs_vault) {
  if (!state.resources)
    return reject(state.resource_failure ? media_crypto::message(*state.resource_failure)
                                         : resource_store::kStoreNotAvailable);
  if (needs_vault && !state.vault)
    return reject(state.vault_failure.empty() ? vault::kVaultNotAvailable : state.vault_failure);
  return std::nullopt;
}

Answer resource_null(std::expected<void, media_crypto::ResourceErrorKind> result) {
  if (!result) return resource_failure(result.error());
  return Json();
}

template <typename T, typename Encode>
Answer resource_answer(std::expected<T, media_crypto::ResourceErrorKind> result, Encode encode) {
  if (!result) return resource_failure(result.error());
  return encode(*result);
}

void register_resource_commands(ipc::Router& router, ManagedState& state) {
  for (const char* name : {"resource_inspect", "resource_verify"}) {
    router.add_sync(name, [&state, name](const Json& args) -> Answer {
      auto request = d::decode_argument<ResourceIdentity>(name, args, "request", resource_identity);
      if (!request) return reject(request.error());
      if (auto refused = unavailable(state, true)) return *refused;
      return resource_answer(state.resources->inspect(*state.vault, request->account_id, request->resource_id),
                             [](const auto& inspection) { return inspection.to_json(); });
    });
  }
  router.add_sync("resource_begin_import", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<BeginImportRequest>("resource_begin_import", args, "request", [](const Json& v) {
      d::record(v, "BeginResourceImportRequest");
      const Json& descriptor = d::record(d::field(v, "descriptor"), "ResourceImportDescriptor");
      return BeginImportRequest{text_field(v, "accountId"),
                                {text_field(descriptor, "resourceId"), text_field(descriptor, "version"),
                                 text_field(descriptor, "mimeType"), unsigned_integer(d::field(descriptor, "byteSize")),
                                 text_field(descriptor, "sha256")}};
    });
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, true)) return *refused;
    return resource_answer(state.resources->begin_import(*state.vault, request->account_id, request->descriptor),
                           [](const resource_store::BeginResult& begun) {
                             Json out = Json::object();
                             out["uploadId"] = begun.upload_id;
                             out["chunkSize"] = begun.chunk_size;
                             return out;
                           });
  });
  router.add_sync("resource_append_import", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<AppendImportRequest>("resource_append_import", args, "request", [](const Json& v) {
      d::record(v, "AppendResourceImportRequest");
      return AppendImportRequest{text_field(v, "uploadId"), byte_array(d::field(v, "bytes"))};
    });
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, false)) return *refused;
    if (request->bytes.size() > resource_store::kChunkSize) return reject("le segment de ressource dépasse la limite IPC");
    return resource_null(state.resources->append_import(request->upload_id, request->bytes));
  });
  auto upload_identity = [](const Json& v) {
    d::record(v, "UploadIdentityRequest");
    return UploadIdentity{text_field(v, "uploadId")};
  };
  router.add_sync("resource_finish_import", [&state, upload_identity](const Json& args) -> Answer {
    auto request = d::decode_argument<UploadIdentity>("resource_finish_import", args, "request", upload_identity);
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, true)) return *refused;
    return resource_answer(state.resources->finish_import(*state.vault, request->upload_id),
                           [](const auto& inspection) { return inspection.to_json(); });
  });
  router.add_sync("resource_abort_import", [&state, upload_identity](const Json& args) -> Answer {
    auto request = d::decode_argument<UploadIdentity>("resource_abort_import", args, "request", upload_identity);
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, false)) return *refused;
    return resource_null(state.resources->abort_import(request->upload_id));
  });
  router.add_sync("resource_read_chunk", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<ReadChunkRequest>("resource_read_chunk", args, "request", [](const Json& v) {
      d::record(v, "ReadResourceChunkRequest");
      return ReadChunkRequest{text_field(v, "accountId"), text_field(v, "resourceId"),
                              unsigned_integer(d::field(v, "chunkIndex"))};
    });
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, true)) return *refused;
    return resource_answer(
        state.resources->read_chunk(*state.vault, request->account_id, request->resource_id, request->chunk_index),
        [](const std::vector<std::uint8_t>& bytes) { return ipc::byte_array_value(bytes); });
  });
  router.add_sync("resource_remove", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<ResourceIdentity>("resource_remove", args, "request", resource_identity);
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, true)) return *refused;
    return resource_null(state.resources->remove(*state.vault, request->account_id, request->resource_id));
  });
}

Answer download_failure(const download_manager::DownloadError& error) { return std::unexpected(error.to_json()); }

void register_download_commands(ipc::Router& router, ManagedState& state) {
  // The transfer runs on a thread of its own and answers when it ends; the window's thread
  // never waits on the network.
  router.add("download_resource_to_store", [&state](const Json& args, ipc::Reply reply) {
    auto request = d::decode_argument<download_manager::DownloadRequest>(
        "download_resource_to_store", args, "request", [](const Json& v) {
          d::record(v, "NativeDownloadRequest");
          return download_manager::DownloadRequest{text_field(v, "transferId"), text_field(v, "accountId"),
                                                   text_field(v, "resourceId"), text_field(v, "version"),
                                                   text_field(v, "mimeType"), unsigned_integer(d::field(v, "byteSize")),
                                                   text_field(v, "sha256"), text_field(v, "accessUrl")};
        });
    if (!request) return reply.finish(reject(request.error()));
    auto channel = d::decode_argument<bool>("download_resource_to_store", args, "onProgress", [](const Json& v) {
      if (!ipc::is_channel_argument(v)) throw d::Failure{"invalid type: " + d::describe(v) + ", expected a channel"};
      return true;
    });
    if (!channel) return reply.finish(reject(channel.error()));
    std::thread([&state, request = std::move(*request), reply] {
      auto result = state.downloads.download(state.resources.get(), state.vault.get(), request,
                                             [&reply](const download_manager::Progress& progress) {
                                               reply.send("onProgress", progress.to_json());
                                             });
      reply.finish(result ? Answer(result->to_json()) : download_failure(result.error()));
    }).detach();
  });
  router.add_sync("download_cancel_transfer", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<std::string>("download_cancel_transfer", args, "request", [](const Json& v) {
      d::record(v, "CancelDownloadRequest");
      return text_field(v, "transferId");
    });
    if (!request) return reject(request.error());
    if (auto cancelled = state.downloads.cancel(*request); !cancelled) return download_failure(cancelled.error());
    return Json();
  });
  router.add_sync("download_jobs_load", [&state](const Json&) -> Answer {
    auto jobs = download_manager::load_jobs(state.jobs_file);
    if (!jobs) return reject(jobs.error());
    return *jobs;
  });
  router.add_sync("download_jobs_save", [&state](const Json& args) -> Answer {
    auto jobs = d::decode_argument<Json>("download_jobs_save", args, "jobs", [](const Json& v) { return v; });
    if (!jobs) return reject(jobs.error());
    if (auto saved = download_manager::save_jobs(state.jobs_file, *jobs); !saved) return reject(saved.error());
    return Json();
  });
}

struct AuthStorageRequest {
  std::string key;
  std::optional<std::string> value;
};

void register_session_commands(ipc::Router& router, ManagedState& state) {
  auto decode = [](bool with_value) {
    return std::function<AuthStorageRequest(const Json&)>([with_value](const Json& v) {
      d::record(v, "AuthStorageRequest");
      return AuthStorageRequest{text_field(v, "key"),
                                with_value ? std::optional<std::string>(text_field(v, "value")) : std::nullopt};
    });
  };
  router.add_sync("desktop_auth_storage_get", [&state, decode](const Json& args) -> Answer {
    auto request = d::decode_argument<AuthStorageRequest>("desktop_auth_storage_get", args, "request", decode(false));
    if (!request) return reject(request.error());
    auto value = auth_storage_get(*state.credentials, request->key);
    if (!value) return reject(value.error());
    return *value ? Json(**value) : Json();
  });
  router.add_sync("desktop_auth_storage_set", [&state, decode](const Json& args) -> Answer {
    auto request = d::decode_argument<AuthStorageRequest>("desktop_auth_storage_set", args, "request", decode(true));
    if (!request) return reject(request.error());
    if (auto stored = auth_storage_set(*state.credentials, request->key, *request->value); !stored)
      return reject(stored.error());
    return Json();
  });
  router.add_sync("desktop_auth_storage_remove", [&state, decode](const Json& args) -> Answer {
    auto request = d::decode_argument<AuthStorageRequest>("desktop_auth_storage_remove", args, "request", decode(false));
    if (!request) return reject(request.error());
    if (auto removed = auth_storage_remove(*state.credentials, request->key); !removed) return reject(removed.error());
    return Json();
  });
  router.add_sync("open_external_link", [&state](const Json& args) -> Answer {
    auto url = d::decode_argument<std::string>("open_external_link", args, "request", [](const Json& v) {
      d::record(v, "ExternalLinkRequest");
      return text_field(v, "url");
    });
    if (!url) return reject(url.error());
    if (auto checked = check_external_link(*url); !checked) return reject(checked.error());
    if (!state.open_link || !state.open_link(*url)) return reject("aucun navigateur n’a pu ouvrir ce lien");
    return Json();
  });
}

}  // namespace

void register_commands(ipc::Router& router, ManagedState& state) {
  register_vault_commands(router, state);
  register_resource_commands(router, state);
  // Never a rejection: each probe reports its own verdict.
  router.add_sync("run_security_probes", [&state](const Json&) -> Answer {
    return vault::run_security_probes({state.credentials, std::filesystem::temp_directory_path()});
  });
  register_download_commands(router, state);
  register_session_commands(router, state);
  // Never answers: the program ends and starts again.
  router.add("restart_application", [&state](const Json&, ipc::Reply) {
    if (state.restart) state.restart();
  });
}

}  // namespace vorameline::app
