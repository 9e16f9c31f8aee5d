#pragma once
// Kept recordings for the window's media elements. The web view's media player fetches only
// http(s) and blob addresses (the program's own scheme never reaches it), so the window starts a
// door on the loopback interface: "http://127.0.0.1:<port>/<secret>/<account id>/<resource id>"
// answers GET and HEAD with byte ranges of the copy in the encrypted store, decrypted chunk by
// chunk as they are sent. The secret (32 random bytes, new for every run) is only known to the
// page, through `resource_media_url`; without it every path is 404. Answers are never cached.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/managed_state.h"
#include "resource_store/byte_ranges.h"

namespace vorameline::app {

// The plaintext of an answer, its first piece read before the status is chosen: damage in the
// first chunk is an error status, damage further on ends the body early.
class MediaBody {
 public:
  MediaBody(resource_store::RangeReader reader, std::span<const std::uint8_t> first)
      : reader_(std::move(reader)), first_(first) {}
  std::expected<std::span<const std::uint8_t>, media_crypto::ResourceErrorKind> next();

 private:
  resource_store::RangeReader reader_;
  std::optional<std::span<const std::uint8_t>> first_;
};

struct MediaAnswer {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<MediaBody> body;  // absent for HEAD, for errors and for an empty copy
  std::string text;               // the short body of an error
};

// The answer to `method` for "<account id>/<resource id>" (each percent-encoded) with the
// request's Range header, if any. Unknown resources and an unavailable store are 404, methods
// other than GET and HEAD 405, a range past the end 416, damage in the first chunk 500.
MediaAnswer answer_media(ManagedState& state, std::string_view method, std::string_view resource_path,
                         std::optional<std::string_view> range);

// "<account id>/<resource id>" with each part percent-encoded, as a media URL carries them.
std::string media_resource_path(std::string_view account_id, std::string_view resource_id);

class MediaDoor {
 public:
  // Listens on 127.0.0.1 (a free port); connections are served on `state.tasks`.
  static std::expected<std::unique_ptr<MediaDoor>, std::string> open(ManagedState& state);
  // Stops listening, ends the connections still open and waits for them.
  ~MediaDoor();
  MediaDoor(const MediaDoor&) = delete;
  MediaDoor& operator=(const MediaDoor&) = delete;

  // "http://127.0.0.1:<port>", for the content-security policy's media sources.
  std::string origin() const;
  // origin + "/<secret>": a resource's URL is this + "/" + media_resource_path(…).
  std::string base_url() const;

 private:
  MediaDoor(ManagedState& state, int listener, int port, std::string secret);
  void accept_loop();
  void serve(int connection);

  ManagedState& state_;
  int listener_;
  int port_;
  std::string secret_;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  std::set<int> connections_;
};

}  // namespace vorameline::app
