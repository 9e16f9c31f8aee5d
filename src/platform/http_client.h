#pragma once
// One streaming HTTP GET over libcurl, for the download engine and the updater: certificate and
// host-name validation always on, no time limit unless the caller sets one, and a cancellation
// that wakes the transfer at once whether it waits for the response or for the next piece.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vorameline::platform {

// Wakes a transfer that waits; shared by the transfer and whoever may cancel it.
class Cancellation {
 public:
  Cancellation();
  ~Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

 private:
  friend class HttpTransfer;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  void* multi_ = nullptr;  // the running transfer's libcurl multi handle, to wake
};

struct HttpGet {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // none by default
  std::optional<std::chrono::milliseconds> timeout;          // whole transfer; none by default
  bool follow_redirects = true;
  bool https_only = false;  // refuse plain http, for the first request and every redirect
};

struct HttpHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // only when the response announces it exactly
};

enum class HttpFailure {
  cancelled,          // the Cancellation fired
  no_response,        // could not connect or send, or the connection broke before a response
  body_interrupted,   // the body failed while streaming
  timed_out,          // the caller's time limit passed
  stopped,            // a callback asked to stop
};

struct HttpCallbacks {
  // Once, when the status line and headers have arrived. Returning false stops the transfer.
  std::function<bool(const HttpHead&)> on_head;
  // Each piece of the body, in order. Returning false stops the transfer.
  std::function<bool(std::span<const std::uint8_t>)> on_data;
};

// Runs the GET to its end on the calling thread. The head is always delivered before any data.
std::expected<HttpHead, HttpFailure> http_get(const HttpGet& request, const HttpCallbacks& callbacks,
                                              Cancellation* cancellation = nullptr);

// Certificate authorities trusted instead of the system's: a setting for tests, which reach
// local servers only; never set in the program.
void set_extra_trusted_certificates(std::string pem_file);

}  // namespace vorameline::platform

namespace vorameline::platform {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets ("[::1]")
};
// The scheme and host of an absolute URL; nullopt for anything that is not one.
std::optional<UrlParts> parse_absolute_url(const std::string& url);
// Plain http to this machine ("localhost", "127.0.0.1" or "[::1]"), the one place a transfer
// may go without TLS: the local backend serves that way. Read by the URL parser, so a user part
// ("http://127.0.0.1@elsewhere/") or a longer name ("http://localhost.elsewhere/") is not taken.
bool is_loopback_http(const std::string& url);

}  // namespace vorameline::platform
