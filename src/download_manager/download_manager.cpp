/*
 * Runs one download attempt per call. It checks the request, registers the account-and-resource
 * pair and the transfer id, then a streaming GET feeds head and body callbacks into an import
 * session of the encrypted store. The session is finished on success and aborted otherwise.
 * cancel() and close() reach a running attempt through the Cancellation registered under its
 * transfer id.
 */
#include "download_manager/download_manager.h"

#include <chrono>

#include "vault/text_checks.h"

namespace vorameline::download_manager {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

bool is_identifier(const std::string& text, std::size_t max_bytes) { return vault::is_checked_text(text, max_bytes); }

// The MIME type must be non-blank, under 256 bytes and free of NUL. sha256 must be exactly 64
// lowercase hex digits, so an uppercase digest is refused.
bool is_valid(const DownloadRequest& r) {
  return is_identifier(r.transfer_id, 128) && is_identifier(r.account_id, 512) && is_identifier(r.resource_id, 512) &&
         is_identifier(r.version, 512) && !vault::is_blank(r.mime_type) && r.mime_type.size() < 256 &&
         r.mime_type.find('\0') == std::string::npos && r.sha256.size() == 64 &&
         r.sha256.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Refuses URLs over 8192 bytes or that do not parse as absolute; https passes, and plain http
// passes only when it targets loopback.
std::expected<void, DownloadError> check_access_url(const std::string& url) {
  if (url.size() > 8192) return std::unexpected(invalid_access_url());
  auto parts = platform::parse_absolute_url(url);
  if (!parts) return std::unexpected(invalid_access_url());
  if (parts->scheme == "https") return {};
  // Plain http only to this machine (the local backend serves its storage that way).
  if (platform::is_loopback_http(url)) return {};
  return std::unexpected(https_required());
}
}  // namespace

// The transfer's place in the two tables, released whatever way the attempt ends.
class DownloadManager::Registration {
 public:
  Registration(DownloadManager& manager, std::string transfer_id, std::string resource_key)
      : manager_(manager), transfer_id_(std::move(transfer_id)), resource_key_(std::move(resource_key)) {}
  ~Registration() {
    {
      std::lock_guard lock(manager_.transfers_mutex_);
      manager_.active_transfers_.erase(transfer_id_);
    }
    std::lock_guard lock(manager_.resources_mutex_);
    manager_.active_resources_.erase(resource_key_);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  DownloadManager& manager_;
  std::string transfer_id_, resource_key_;
};

std::expected<resource_store::Inspection, DownloadError> DownloadManager::download(
    resource_store::ResourceStore* store, vault::Vault* vault, const DownloadRequest& request,
    const std::function<void(const Progress&)>& on_progress) {
  if (!is_valid(request)) return std::unexpected(invalid_request());
  if (auto ok = check_access_url(request.access_url); !ok) return std::unexpected(ok.error());

  // The NUL separator keeps pairs apart that plain concatenation would merge: account "a" with
  // resource "bc" and account "ab" with resource "c" give different keys.
  const std::string resource_key = request.account_id + std::string(1, '\0') + request.resource_id;
  auto cancellation = std::make_shared<platform::Cancellation>();
  {
    std::lock_guard resources(resources_mutex_);
    // The resource is claimed first, under resources_mutex_ taken before transfers_mutex_; a
    // second download of the same pair stops here as busy.
    if (!active_resources_.insert(resource_key).second) return std::unexpected(resource_busy());
    std::lock_guard transfers(transfers_mutex_);
    if (closed_ || active_transfers_.contains(request.transfer_id)) {
      active_resources_.erase(resource_key);
      return std::unexpected(closed_ ? cancelled() : transfer_busy());
    }
    active_transfers_.emplace(request.transfer_id, Transfer{resource_key, cancellation});
  }
  // From here every return erases both entries through the destructor, which takes the two mutexes
  // one after the other, never together.
  Registration registration(*this, request.transfer_id, resource_key);

  std::optional<std::string> upload_id;
  std::optional<DownloadError> failure;
  std::uint64_t received = 0;
  auto last_progress = Clock::now();
  // A callback returning false stops the transfer; the recorded failure then wins over whatever
  // http_get reports.
  auto fail = [&](DownloadError error) {
    failure = std::move(error);
    return false;
  };

  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpHead& head) {
    if (head.status < 200 || head.status > 299) return fail(status_failure(head.status));
    if (head.content_length && *head.content_length != request.byte_size) return fail(announced_size_mismatch());
    if (cancellation->cancelled()) return fail(cancelled());
    if (!store || !vault) return fail(from_store(media_crypto::ResourceErrorKind::storage_unavailable));
    auto begun = store->begin_import(*vault, request.account_id,
                                     {request.resource_id, request.version, request.mime_type, request.byte_size, request.sha256});
    if (!begun) return fail(from_store(begun.error()));
    upload_id = begun->upload_id;
    on_progress({"downloading", 0, request.byte_size});
    last_progress = Clock::now();
    return true;
  };
  callbacks.on_data = [&](std::span<const std::uint8_t> piece) {
    if (cancellation->cancelled()) return fail(cancelled());
    if (auto appended = store->append_import(*upload_id, piece); !appended) return fail(from_store(appended.error()));
    if (received > UINT64_MAX - piece.size()) return fail(received_size_invalid());
    received += piece.size();
    // Progress is sent at most once per 100 ms, plus once when the last expected byte arrives so
    // the client sees the full count.
    if (Clock::now() - last_progress >= kProgressInterval || received == request.byte_size) {
      on_progress({"downloading", received, request.byte_size});
      last_progress = Clock::now();
    }
    return true;
  };

  // One GET with no added header: the signed URL carries the access.
  auto outcome = platform::http_get({request.access_url, {}, std::nullopt, true}, callbacks, cancellation.get());
  auto result = [&]() -> std::expected<resource_store::Inspection, DownloadError> {
    if (failure) return std::unexpected(*failure);
    if (!outcome) {
      switch (outcome.error()) {
        case platform::HttpFailure::cancelled: return std::unexpected(cancelled());
        case platform::HttpFailure::body_interrupted: return std::unexpected(interrupted());
        default: return std::unexpected(unreachable());
      }
    }
    if (cancellation->cancelled()) return std::unexpected(cancelled());
    on_progress({"verifying", received, request.byte_size});
    auto finished = store->finish_import(*vault, *upload_id);
    // Clearing upload_id keeps the abort below from touching a session that finish_import has
    // already consumed.
    upload_id.reset();  // finishing consumes the session whatever its outcome
    if (!finished) return std::unexpected(from_store(finished.error()));
    return *finished;
  }();
  // Only an import that began and did not finish is aborted; a failure before on_head opened a
  // session leaves nothing to abort.
  if (!result && upload_id) (void)store->abort_import(*upload_id);
  return result;
}

std::expected<void, DownloadError> DownloadManager::cancel(const std::string& transfer_id) {
  if (!is_identifier(transfer_id, 128)) return std::unexpected(invalid_transfer_id());
  std::lock_guard lock(transfers_mutex_);
  // An unknown or finished id still returns success.
  if (auto it = active_transfers_.find(transfer_id); it != active_transfers_.end()) it->second.cancellation->cancel();
  return {};
}

// closed_ makes every later download() fail as cancelled at registration, while transfers already
// running are woken here.
void DownloadManager::close() {
  std::lock_guard lock(transfers_mutex_);
  closed_ = true;
  for (auto& [id, transfer] : active_transfers_) transfer.cancellation->cancel();
}

}  // namespace vorameline::download_manager
