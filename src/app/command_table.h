#pragma once
// The program's command table: every command the client layer may invoke, with the managed
// states their bodies use. The table decodes each command's arguments, obtains the state it
// needs and calls one function of the owning subsystem.

#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "download_manager/download_manager.h"
#include "ipc/router.h"
#include "media_crypto/resource_error.h"
#include "resource_store/resource_store.h"
#include "vault/vault.h"

namespace vorameline::app {

// Created once by the start-up hook, shared by every command until the process exits.
struct ManagedState {
  std::unique_ptr<vault::Vault> vault;  // null when the vault could not be opened
  std::string vault_failure;            // what opening it answered, when it failed
  std::unique_ptr<resource_store::ResourceStore> resources;  // null when the store is unavailable
  std::optional<media_crypto::ResourceErrorKind> resource_failure;
  platform::CredentialStore* credentials = nullptr;  // for the self-check's throw-away entry
  download_manager::DownloadManager downloads;
  std::filesystem::path jobs_file;
  // Ends the run and starts the same program again; set by the door that runs the event loop.
  std::function<void()> restart;
  // Ends the run with status 0 (an update installer has started); set by the same door.
  std::function<void()> end_program;
  // Opens a checked http(s) link in the member's browser; false when nothing could open it.
  std::function<bool(const std::string& url)> open_link;
};

// Fills `router` with the whole table. `state` must outlive the router.
void register_commands(ipc::Router& router, ManagedState& state);


}  // namespace vorameline::app
