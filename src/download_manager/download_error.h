#pragma once
// A download's failure as the client receives it: {code, message, retryable}.

#include <ostream>
#include <string>

#include "media_crypto/resource_error.h"

namespace vorameline::download_manager {

struct DownloadError {
  std::string code, message;
  bool retryable = false;

  bool operator==(const DownloadError&) const = default;
};

// Test failures show the error, not its bytes.
inline void PrintTo(const DownloadError& error, std::ostream* out) {
  *out << error.code << ": " << error.message << (error.retryable ? " (retryable)" : "");
}

DownloadError invalid_request();
DownloadError invalid_access_url();
DownloadError https_required();
DownloadError manager_unavailable();
DownloadError resource_busy();
DownloadError transfer_busy();
DownloadError unreachable();
DownloadError status_failure(long status);  // any status outside 200–299
DownloadError announced_size_mismatch();
DownloadError interrupted();
DownloadError received_size_invalid();
DownloadError from_store(media_crypto::ResourceErrorKind kind);
DownloadError cancelled();
DownloadError invalid_transfer_id();

}  // namespace vorameline::download_manager
