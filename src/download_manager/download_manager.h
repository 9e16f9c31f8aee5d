#pragma once
// The download engine: one attempt fetches one published resource over HTTPS and streams it
// straight into the encrypted resource store, so no plaintext copy ever reaches the disk. At
// most one download per account and resource, one per transfer id; a cancel wakes the
// transfer wherever it waits.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "download_manager/download_error.h"
#include "platform/http_client.h"
#include "resource_store/resource_store.h"
#include "vault/vault.h"

namespace vorameline::download_manager {

struct DownloadRequest {
  std::string transfer_id, account_id, resource_id, version, mime_type;
  std::uint64_t byte_size = 0;
  std::string sha256, access_url;
};

struct Progress {
  std::string state;  // "downloading" or "verifying"
  std::uint64_t received_bytes = 0, total_bytes = 0;

  bool operator==(const Progress&) const = default;
};

class DownloadManager {
 public:
  DownloadManager() = default;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Runs one attempt on the calling thread. `store` and `vault` may be null (unavailable):
  // the attempt then fails where it needs them. Progress messages go to `on_progress`.
  std::expected<resource_store::Inspection, DownloadError> download(
      resource_store::ResourceStore* store, vault::Vault* vault, const DownloadRequest& request,
      const std::function<void(const Progress&)>& on_progress);

  // Sets the transfer's cancellation; an unknown or finished transfer id is ignored.
  std::expected<void, DownloadError> cancel(const std::string& transfer_id);
  // Cancels every running transfer and refuses later ones as cancelled: the program is ending.
  void close();

 private:
  struct Transfer {
    std::string resource_key;
    std::shared_ptr<platform::Cancellation> cancellation;
  };
  class Registration;

  // Taken in this order when both are needed.
  std::mutex resources_mutex_;
  std::set<std::string> active_resources_;
  std::mutex transfers_mutex_;
  std::map<std::string, Transfer> active_transfers_;
  bool closed_ = false;  // guarded by transfers_mutex_
};

}  // namespace vorameline::download_manager
