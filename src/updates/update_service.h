#pragma once
// The application updater: checks the maker's release manifest, downloads and verifies the
// offered installer, and starts it. The commands drive it from the client; what a check found
// and what a download brought are kept in a table of resources, named by integer ids.
//
// Downloaded installers stay in memory until installed: an installer is some tens of megabytes,
// and keeping it here means nothing unverified ever reaches the disk and the bytes written at
// install time are exactly the bytes that were verified (a size cap bounds the memory).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "ipc/json.h"
#include "platform/http_client.h"
#include "updates/minisign.h"
#include "updates/release_manifest.h"
#include "updates/update_config.h"

namespace vorameline::updates {

// Options the client sends with a check or a download.
struct RequestOptions {
  std::optional<std::chrono::milliseconds> timeout;           // the whole transfer; none by default
  std::vector<std::pair<std::string, std::string>> headers;  // added to the request
};

// What a check offers the client.
struct UpdateOffer {
  std::int64_t rid = 0;
  std::string current_version;
  std::string version;
  std::string date;
  std::optional<std::string> body;  // the release notes
  Json raw_json;                    // the manifest as received
};

struct DownloadEvent {
  enum class Kind { started, progress, finished } kind;
  std::optional<std::uint64_t> length;  // started: the total when announced; progress: the piece
};

// The largest installer and manifest accepted.
inline constexpr std::uint64_t kMaxInstallerBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxManifestBytes = 1ull << 20;

class UpdateService {
 public:
  // `end_program` is called once an installer has started; it asks the program to end (exit 0)
  // and must not destroy the service itself. Fails when the configuration is unusable.
  static std::expected<std::unique_ptr<UpdateService>, std::string> create(UpdateConfig config,
                                                                           std::function<void()> end_program);
  // Interrupts running work and waits for it.
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // These block; the commands run them through run().

  // An offer when the manifest's version is newer than the running one, else nothing.
  std::expected<std::optional<UpdateOffer>, std::string> check(const RequestOptions& options,
                                                               platform::Cancellation* cancellation = nullptr);
  // Downloads and verifies the installer of update `rid`; answers the id of the verified bytes.
  // Headers default to those of the check.
  std::expected<std::int64_t, std::string> download(std::int64_t rid, const RequestOptions& options,
                                                    const std::function<void(const DownloadEvent&)>& on_event,
                                                    platform::Cancellation* cancellation = nullptr);
  // Writes the verified bytes to the install folder (atomically, executable), starts them
  // detached and releases them; then calls `on_started` and ends the program. On a failure
  // the bytes stay, so that installing can be tried again.
  std::expected<void, std::string> install(std::int64_t update_rid, std::int64_t bytes_rid,
                                           const std::function<void()>& on_started);
  // Releases an update or downloaded bytes.
  std::expected<void, std::string> close(std::int64_t rid);

  // Runs `work` on a thread of its own, with a cancellation that fires when the service ends.
  std::expected<void, std::string> run(std::function<void(platform::Cancellation&)> work);

  const UpdateConfig& config() const { return config_; }

 private:
  struct PendingUpdate {
    Release release;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  struct DownloadedInstaller {
    std::int64_t update_rid = 0;
    std::string version;
    std::vector<std::uint8_t> bytes;  // verified
  };
  using Resource = std::variant<std::shared_ptr<const PendingUpdate>, std::shared_ptr<const DownloadedInstaller>>;

  struct Worker {
    std::thread thread;
    std::shared_ptr<platform::Cancellation> cancellation;
    std::shared_ptr<std::atomic<bool>> done;
  };

  UpdateService(UpdateConfig config, minisign::PublicKey key, Version current, std::function<void()> end_program);
  std::int64_t keep(Resource resource);
  template <typename T>
  std::expected<std::shared_ptr<const T>, std::string> find(std::int64_t rid) const;

  UpdateConfig config_;
  minisign::PublicKey key_;
  Version current_;
  std::function<void()> end_program_;

  mutable std::mutex resources_mutex_;
  std::map<std::int64_t, Resource> resources_;
  std::int64_t next_rid_ = 1;

  std::mutex install_mutex_;

  std::mutex workers_mutex_;
  std::list<Worker> workers_;
};

// The failure texts that are not the signature's.
inline constexpr const char* kInterrupted = "la mise à jour a été interrompue";

}  // namespace vorameline::updates
