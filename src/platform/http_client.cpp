/*
 * Runs one HTTP GET on a libcurl multi handle, driven on the calling thread, and streams the
 * response to the caller's callbacks. A TransferState, shared by the header and body callbacks,
 * decides which header block is the final answer and records whether a callback asked to stop. The
 * loop's result and that record then choose the failure reported. A Cancellation is bound to the
 * multi handle only while the loop runs, so cancel() can wake a poll in progress.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace vorameline::platform {

namespace {
std::once_flag curl_ready;
std::mutex extra_ca_mutex;
std::string extra_ca_file;

struct TransferState {
  const HttpGet* request = nullptr;
  const HttpCallbacks* callbacks = nullptr;
  CURL* easy = nullptr;
  std::optional<HttpHead> head;
  bool stopped = false;

  // The head is the last header block: redirects and interim answers are passed over.
  bool deliver_head() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Interim 1xx answers, such as 100 Continue, are skipped because a later block follows.
    if (status < 200 && status >= 100) return true;
    char* redirect = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
    // When redirects are followed, a 3xx with a target is skipped, because its target's answer
    // follows; a 3xx without one, such as a bare 304, is the answer.
    if (request->follow_redirects && status >= 300 && status < 400 && redirect) return true;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl reports -1 when no length was announced, which becomes nullopt.
    head = HttpHead{status, length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt};
    if (callbacks->on_head && !callbacks->on_head(*head)) {
      // Recorded so that the caller gets stopped, not a network failure, once libcurl aborts.
      stopped = true;
      return false;
    }
    return true;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t length = size * count;
  // A header block ends with an empty line, "\r\n" or a bare "\n"; only then is the block judged.
  const bool blank = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
  // Returning a count other than length makes libcurl abort the transfer.
  if (blank && !state->deliver_head()) return 0;
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t length = size * count;
  // If no head has been delivered yet, the final head is judged before the first piece is passed
  // on.
  if (!state->head && !state->deliver_head()) return 0;
  if (state->callbacks->on_data &&
      !state->callbacks->on_data(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), length))) {
    // Returning 0 makes libcurl abort with a write error; stopped tells that apart from a broken
    // connection.
    state->stopped = true;
    return 0;
  }
  return length;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
}  // namespace

Cancellation::Cancellation() = default;
Cancellation::~Cancellation() = default;

void Cancellation::cancel() {
  // The flag is set before the lock, so the loop sees it at the top of its next round once woken.
  cancelled_.store(true);
  std::lock_guard lock(mutex_);
  // multi_ is set only while a transfer's loop runs; holding the mutex keeps the handle from being
  // unbound and freed during the wakeup.
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void set_extra_trusted_certificates(std::string pem_file) {
  std::lock_guard lock(extra_ca_mutex);
  extra_ca_file = std::move(pem_file);
}

// Binds a running multi handle to a Cancellation for the transfer's lifetime.
class HttpTransfer {
 public:
  HttpTransfer(Cancellation* cancellation, CURLM* multi) : cancellation_(cancellation) {
    if (!cancellation_) return;
    std::lock_guard lock(cancellation_->mutex_);
    cancellation_->multi_ = multi;
  }
  ~HttpTransfer() {
    if (!cancellation_) return;
    std::lock_guard lock(cancellation_->mutex_);
    cancellation_->multi_ = nullptr;
  }
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

 private:
  Cancellation* cancellation_;
};

std::expected<HttpHead, HttpFailure> http_get(const HttpGet& request, const HttpCallbacks& callbacks,
                                              Cancellation* cancellation) {
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (multi) curl_multi_cleanup(multi);
    return std::unexpected(HttpFailure::no_response);
  }
  TransferState state{&request, &callbacks, easy.get(), std::nullopt, false};

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // The list is handed to curl_slist_append, which may return a new head, and the result is
    // owned again.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Stops libcurl from using signals for its timeouts, which matters when transfers run off the
  // main thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = request.https_only ? "https" : "http,https";
  // The same protocol list guards every redirect, so https_only also refuses a redirect to plain
  // http.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (request.timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
  {
    std::lock_guard lock(extra_ca_mutex);
    if (!extra_ca_file.empty()) {
      // Replaces the system bundle: only tests set it, and they reach local servers only.
      curl_easy_setopt(e, CURLOPT_CAINFO, extra_ca_file.c_str());
    }
#ifdef _WIN32
    // OpenSSL knows no certificate store of its own there: trust the system's, as other programs do.
    else {
      curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
#endif
  }

  curl_multi_add_handle(multi, e);
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  {
    // Bound only inside this block: the destructor unbinds before curl_multi_cleanup, so a late
    // cancel() never wakes a freed handle.
    HttpTransfer bound(cancellation, multi);
    int running = 1;
    while (running) {
      // Checked every round, so a cancel made before the binding is still seen.
      if (cancellation && cancellation->cancelled()) {
        cancelled = true;
        break;
      }
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (!running) break;
      // Waits up to one second for activity; curl_multi_wakeup from cancel() ends the wait early.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int pending = 0;
    // The finished transfer's own result code is read from the multi handle's messages.
    while (CURLMsg* message = curl_multi_info_read(multi, &pending))
      if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  curl_multi_remove_handle(multi, e);
  curl_multi_cleanup(multi);

  // Cancellation outranks a callback's stop, which outranks a timeout. Any other failure is
  // body_interrupted once a head was delivered, and no_response before that.
  if (cancelled) return std::unexpected(HttpFailure::cancelled);
  if (state.stopped) return std::unexpected(HttpFailure::stopped);
  if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(HttpFailure::timed_out);
  if (result != CURLE_OK) return std::unexpected(state.head ? HttpFailure::body_interrupted : HttpFailure::no_response);
  // A transfer that succeeded without its head ever being judged has it judged now, and on_head
  // may still refuse it.
  if (!state.head && !state.deliver_head()) return std::unexpected(HttpFailure::stopped);
  return *state.head;
}

}  // namespace vorameline::platform

namespace vorameline::platform {

std::optional<UrlParts> parse_absolute_url(const std::string& url) {
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> parts;
  // No default scheme: a URL without one is not absolute.
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    // "file:///x" is absolute too, with no host.
    CURLUcode host_found = curl_url_get(handle, CURLUPART_HOST, &host, 0);
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        (host_found == CURLUE_OK || host_found == CURLUE_NO_HOST)) {
      parts = UrlParts{scheme, host ? host : ""};
      for (auto* text : {&parts->scheme, &parts->host})
        for (char& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(handle);
  return parts;
}

bool is_loopback_http(const std::string& url) {
  auto parts = parse_absolute_url(url);
  return parts && parts->scheme == "http" &&
         (parts->host == "localhost" || parts->host == "127.0.0.1" || parts->host == "[::1]");
}

}  // namespace vorameline::platform
