#include "app/media_door.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/hex.h"
#include "platform/random.h"

namespace vorameline::app {

namespace {

using Kind = media_crypto::ResourceErrorKind;

// The 32 random bytes become a 64-character hex path segment.
constexpr std::size_t kSecretBytes = 32;
// A head with no blank line within this many bytes is dropped. Because the size is checked before
// each read, the head can grow past this limit by up to one 4096-byte read.
constexpr std::size_t kMaxRequestHead = 16 * 1024;
// A request must arrive whole within this time; a body may take as long as the player pauses.
constexpr int kRequestSeconds = 10;

// Error answers carry a plain-text body with its exact Content-Length and are never cached.
MediaAnswer text_answer(int status, std::string text) {
  MediaAnswer answer{status, {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}}, {}, {}};
  answer.headers.emplace_back("Content-Length", std::to_string(text.size()));
  answer.text = std::move(text);
  return answer;
}
MediaAnswer not_found() { return text_answer(404, "Not Found"); }

// The stored type as the answer's type, unless it could break the header it is written in.
std::string header_safe_type(const std::string& mime_type) {
  // Control characters are refused because a CR or LF in the stored type would end the header line
  // early and start a new one.
  for (unsigned char c : mime_type)
    if (c < 0x20 || c == 0x7f) return "application/octet-stream";
  return mime_type;
}

// -1 marks a character that is not a hex digit; percent_decoded checks for it before using the
// value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two hex digits after it: "%41" gives 'A', while "%4" at the end or "%zz" rejects
    // the whole part, which answer_media turns into 404.
    if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
    i += 2;
  }
  return out;
}

// Encodes byte by byte everything outside the unreserved characters as %XX with upper-case hex.
// For example, "compte 1/é" becomes "compte%201%2F%C3%A9". Encoding '/' matters because
// answer_media splits the path at the first '/'.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) out += static_cast<char>(c);
    else out += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

// Any status not listed here gets the default phrase, which is also the right one for 500.
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    default: return "Internal Server Error";
  }
}

// Loops because send may accept only part of the bytes. EINTR retries, and MSG_NOSIGNAL turns a
// peer that has gone away into a false return rather than SIGPIPE.
bool send_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A send of zero bytes counts as failure, so the loop cannot spin without making progress.
    if (sent <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}
bool send_text(int fd, std::string_view text) {
  return send_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

struct Request {
  std::string method, target;
  std::optional<std::string> range;
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The request line and the Range header of a request head (up to the blank line).
std::optional<Request> parse_head(std::string_view head) {
  // The method is the text before the first space and the target is the text between the first and
  // last spaces. A request line with fewer than two spaces is therefore rejected; "GET /a/b
  // HTTP/1.1" gives GET and /a/b.
  auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  auto first_space = line.find(' '), last_space = line.rfind(' ');
  if (first_space == std::string_view::npos || last_space == first_space) return std::nullopt;
  Request request{std::string(line.substr(0, first_space)),
                  std::string(line.substr(first_space + 1, last_space - first_space - 1)), {}};
  // Every header whose name equals "range" ignoring case sets range to everything after the colon,
  // leading space included. A later Range line replaces an earlier one.
  while (line_end != std::string_view::npos) {
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view header = head.substr(start, line_end == std::string_view::npos ? head.size() - start : line_end - start);
    auto colon = header.find(':');
    if (colon != std::string_view::npos && equals_ignoring_case(header.substr(0, colon), "range"))
      request.range = std::string(header.substr(colon + 1));
  }
  return request;
}

// Returns the head without its blank line and drops any bytes that arrive after it. End of stream,
// an error or the receive timeout all give nullopt.
std::optional<std::string> read_head(int fd) {
  std::string head;
  std::array<char, 4096> buffer{};
  while (head.size() < kMaxRequestHead) {
    ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    head.append(buffer.data(), static_cast<std::size_t>(got));
    if (auto end = head.find("\r\n\r\n"); end != std::string::npos) return head.substr(0, end);
  }
  return std::nullopt;
}

}  // namespace

// The first call hands back the piece that answer_media already read and clears it; later calls
// read on through the range reader.
std::expected<std::span<const std::uint8_t>, Kind> MediaBody::next() {
  if (first_) return std::exchange(first_, std::nullopt).value();
  return reader_.next();
}

// Each id is encoded separately, so a '/' inside an id cannot be mistaken for the separator.
std::string media_resource_path(std::string_view account_id, std::string_view resource_id) {
  return percent_encoded(account_id) + "/" + percent_encoded(resource_id);
}

MediaAnswer answer_media(ManagedState& state, std::string_view method, std::string_view resource_path,
                         std::optional<std::string_view> range) {
  if (method != "GET" && method != "HEAD") {
    auto answer = text_answer(405, "Method Not Allowed");
    answer.headers.emplace_back("Allow", "GET, HEAD");
    return answer;
  }
  // Because both ids are percent-encoded, the first '/' is always the separator between them.
  auto slash = resource_path.find('/');
  if (slash == std::string_view::npos || !state.resources || !state.vault) return not_found();
  auto account_id = percent_decoded(resource_path.substr(0, slash));
  auto resource_id = percent_decoded(resource_path.substr(slash + 1));
  if (!account_id || !resource_id) return not_found();
  auto copy = state.resources->open_copy(*state.vault, *account_id, *resource_id);
  // Only a corrupt copy gives 500; every other failure to open the copy reads as an unknown
  // resource.
  if (!copy) return copy.error() == Kind::resource_corrupt ? text_answer(500, "Internal Server Error") : not_found();

  const std::uint64_t total = copy->byte_size;
  // As the tests show, with a total of 3145733 bytes, "bytes=-10" resolves to 3145723-3145732, and
  // a start at 3145733 is unsatisfiable.
  const resource_store::RangeAnswer wanted = resource_store::resolve_range(range, total);
  MediaAnswer answer{200,
                     {{"Content-Type", header_safe_type(copy->mime_type)},
                      {"Accept-Ranges", "bytes"},
                      {"Cache-Control", "no-store"}},
                     {},
                     {}};
  if (wanted.status == resource_store::RangeStatus::unsatisfiable) {
    answer.status = 416;
    answer.headers.emplace_back("Content-Range", resource_store::content_range(wanted, total));
    answer.headers.emplace_back("Content-Length", "0");
    return answer;
  }
  if (wanted.status == resource_store::RangeStatus::partial) {
    answer.status = 206;
    answer.headers.emplace_back("Content-Range", resource_store::content_range(wanted, total));
  }
  // Content-Length is the length of the range for both 200 and 206, and also for HEAD, where no
  // body follows.
  answer.headers.emplace_back("Content-Length", std::to_string(wanted.range.length));
  // HEAD and an empty range return without reading, so an empty copy never touches its chunks.
  if (method == "HEAD" || wanted.range.length == 0) return answer;

  // shared_ptr lets the reader's callback own the chunk reader, which must outlive this function
  // inside the returned body.
  auto chunks = std::make_shared<media_crypto::ResourceFileReader>(std::move(copy->chunks));
  resource_store::RangeReader reader([chunks](std::uint64_t index) { return chunks->read(index); }, wanted.range,
                                     chunks->chunk_size());
  // Reading the first piece now lets damage there become a 500 before any header has been sent.
  auto first = reader.next();
  if (!first) return text_answer(500, "Internal Server Error");
  // The piece lives in the reader's chunk buffer, which moves along with the reader.
  answer.body.emplace(std::move(reader), *first);
  return answer;
}

// The acceptor thread starts in the body, after every member it uses has been initialised.
MediaDoor::MediaDoor(ManagedState& state, int listener, int port, std::string secret)
    : state_(state), listener_(listener), port_(port), secret_(std::move(secret)) {
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The port stays 0 in the bind address, so the kernel picks a free port, and getsockname reads it
// back.
std::expected<std::unique_ptr<MediaDoor>, std::string> MediaDoor::open(ManagedState& state) {
  std::array<std::uint8_t, kSecretBytes> secret{};
  if (auto drawn = platform::fill_random(secret); !drawn) return std::unexpected(drawn.error());
  std::string secret_text = platform::to_hex(secret);
  // The raw bytes are wiped once their hex text exists; only secret_text is kept.
  OPENSSL_cleanse(secret.data(), secret.size());

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is captured before close can overwrite it.
    std::string failure = std::string("loopback: ") + std::strerror(errno);
    ::close(listener);
    return std::unexpected(failure);
  }
  return std::unique_ptr<MediaDoor>(new MediaDoor(state, listener, ntohs(address.sin_port), std::move(secret_text)));
}

MediaDoor::~MediaDoor() {
  // stopping_ is set before the shutdown, so accept_loop returns when accept fails instead of
  // retrying.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
  // The acceptor is joined before the listener is closed, so accept never runs on a descriptor
  // number that has been closed and possibly reused.
  acceptor_.join();
  ::close(listener_);
  std::unique_lock lock(mutex_);
  // Shutdown rather than close: a task blocked in recv or send wakes with an error and then closes
  // its own descriptor.
  for (int connection : connections_) ::shutdown(connection, SHUT_RDWR);
  // Each task erases its connection and notifies under mutex_, so this wait ends once the last
  // task has erased its own.
  idle_.wait(lock, [this] { return connections_.empty(); });
}

std::string MediaDoor::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string MediaDoor::base_url() const { return origin() + "/" + secret_; }

void MediaDoor::accept_loop() {
  while (!stopping_) {
    // The peer address is not needed; SOCK_CLOEXEC keeps the connection out of any process the
    // program starts.
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (stopping_) return;
      // Out of descriptors: wait a moment rather than spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    {
      // The connection is registered before its task starts, so the destructor can reach it even
      // before it is served.
      std::lock_guard lock(mutex_);
      connections_.insert(connection);
    }
    state_.tasks.start([this, connection] {
      serve(connection);
      // Closed under the lock: the stopping door never shuts down a number reused meanwhile.
      std::lock_guard lock(mutex_);
      connections_.erase(connection);
      ::close(connection);
      idle_.notify_all();
    });
  }
}

void MediaDoor::serve(int connection) {
  // SO_RCVTIMEO bounds each recv call; a recv that times out fails, and the connection closes
  // without an answer.
  timeval timeout{kRequestSeconds, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // The short head goes out at once rather than waiting for the player's delayed acknowledgement.
  int no_delay = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
  auto head = read_head(connection);
  auto request = head ? parse_head(*head) : std::nullopt;
  if (!request) return;

  // "/<secret>/<account>/<resource>", the query (if any) ignored.
  std::string_view target = request->target;
  // When there is no '?', find returns npos and the whole target is kept.
  target = target.substr(0, target.find('?'));
  const std::string prefix = "/" + secret_ + "/";
  // The target must be longer than "/<secret>/". CRYPTO_memcmp takes the same time wherever the
  // bytes differ.
  bool known = target.size() > prefix.size() && CRYPTO_memcmp(target.data(), prefix.data(), prefix.size()) == 0;
  MediaAnswer answer = known ? answer_media(state_, request->method, target.substr(prefix.size()), request->range)
                             : not_found();

  // The connection always closes after one answer, so each connection serves exactly one request.
  std::string head_text = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) head_text += name + ": " + value + "\r\n";
  head_text += "Connection: close\r\n\r\n";
  // Media answers have empty text, which sends nothing. Answers with no body (HEAD, errors, empty
  // ranges) end here.
  if (!send_text(connection, head_text) || !send_text(connection, answer.text) || !answer.body) return;
  // Damage past the first chunk, or a player that went away: the connection ends short of its
  // Content-Length, which the player reads as a failed load, never as the end of the media.
  for (;;) {
    // Streaming stops at a read error, at an empty piece, or when a send fails; any of these
    // leaves the body shorter than its Content-Length.
    auto piece = answer.body->next();
    if (!piece || piece->empty() || !send_all(connection, *piece)) return;
  }
}

}  // namespace vorameline::app
