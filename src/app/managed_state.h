#pragma once
// What the commands share for the whole run: the stores (or why they did not open), the
// download engine and the hooks the running door provides.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/task_threads.h"
#include "download_manager/download_manager.h"
#include "media_crypto/resource_error.h"
#include "platform/credential_store.h"
#include "resource_store/resource_store.h"
#include "vault/vault.h"

namespace vorameline::app {

// Created once by the start-up hook, shared by every command until the process exits. Not
// copyable or movable: commands hold references to it.
struct ManagedState {
  ManagedState() = default;
  ManagedState(const ManagedState&) = delete;
  ManagedState& operator=(const ManagedState&) = delete;
  // Cancels the running transfers and joins their threads while the stores are still open.
  ~ManagedState();

  std::unique_ptr<vault::Vault> vault;       // null when the vault could not be opened
  std::optional<vault::VaultError> vault_failure;  // what opening it answered, when it failed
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
  // Where the window's media door answers ("http://127.0.0.1:<port>/<secret>"); empty without one.
  // Set by the window's door before the window opens, read by resource_media_url.
  std::string media_base_url;
  // The threads of commands that answer later (downloads) and of the media door's connections.
  TaskThreads tasks;
};

}  // namespace vorameline::app
