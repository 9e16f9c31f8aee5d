// The media door as the window's media player meets it: HTTP on the loopback interface.
#include "app/media_door.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "app/startup.h"
#include "media_crypto/sha256.h"
#include "platform/clock.h"
#include "platform/hex.h"
#include "platform/random.h"
#include "platform/testing/temp_dir.h"

using namespace vorameline;
using namespace vorameline::app;

namespace {

// Several test ranges are placed on or across this chunk boundary.
constexpr std::uint64_t kChunk = resource_store::kChunkSize;
// The space, the '/' and the non-ASCII letter all have to be percent-encoded; the encoded '/' must
// not split the path.
const std::string kAccount = "compte 1/é";  // travels percent-encoded
const std::string kResource = "shanti.recitation";

struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

// A failed connect is reported as a test failure, but the descriptor is returned anyway.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// One request, the answer read until the door closes the connection.
HttpAnswer fetch(int port, const std::string& method, const std::string& path, const std::string& range = "") {
  // Reading until recv returns 0 relies on the door closing the connection after every answer.
  int fd = connect_to(port);
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!range.empty()) request += "Range: " + range + "\r\n";
  request += "\r\n";
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::string raw;
  char buffer[65536];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  HttpAnswer answer;
  auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return answer;
  // The status code is the three characters that follow "HTTP/1.1 ".
  answer.status = std::stoi(raw.substr(9, 3));
  // Header lines run from after the status line up to the blank line. Names keep the case the door
  // sent, so lookups use the same capitalisation.
  for (std::size_t at = raw.find("\r\n") + 2; at < head_end;) {
    auto end = raw.find("\r\n", at);
    auto line = raw.substr(at, end - at);
    auto colon = line.find(": ");
    answer.headers[line.substr(0, colon)] = line.substr(colon + 2);
    at = end + 2;
  }
  answer.body = raw.substr(head_end + 4);
  return answer;
}

// Bytes vary with their offset, and the i >> 9 term shifts the pattern every 512 bytes. A range
// read from the wrong place therefore shows up as different bytes.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xff);
  return bytes;
}

class MediaDoorTest : public ::testing::Test {
 protected:
  // Starts the application in a temporary directory with in-memory credentials. It then opens a
  // door and gives the state the door's base URL, which resource_media_url needs.
  void SetUp() override {
    Options options;
    options.data_dir = temp_.path();
    app_ = std::move(start_application(options, {{&credentials_, platform::fill_random, platform::now_millis_text}}).value());
    door_ = std::move(MediaDoor::open(app_->state).value());
    app_->state.media_base_url = door_->base_url();
    // The port is the digits after the last ':' in the origin.
    port_ = std::stoi(door_->origin().substr(door_->origin().rfind(':') + 1));
  }
  // The door is reset first, so its connections end while the application's stores are still open.
  void TearDown() override { door_.reset(); }

  // Imports through begin, append and finish. The size and SHA-256 hex are announced up front,
  // then the bytes are appended kChunk at a time, with a shorter last piece.
  void keep(const std::string& bytes, const std::string& mime_type = "audio/ogg") {
    auto& store = *app_->state.resources;
    media_crypto::Sha256 digest;
    std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    digest.update(all);
    auto begun = store.begin_import(*app_->state.vault, kAccount,
                                    {kResource, "1.0.0", mime_type, bytes.size(), platform::to_hex(digest.finish().value())});
    ASSERT_TRUE(begun.has_value());
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
      ASSERT_TRUE(store.append_import(begun->upload_id, all.subspan(at, std::min<std::size_t>(kChunk, bytes.size() - at))));
    ASSERT_TRUE(store.finish_import(*app_->state.vault, begun->upload_id).has_value());
  }
  // The URL the page is given, as a path on the door.
  std::string media_path() {
    // Goes through the same router command the page uses, so the path carries the real secret and
    // encoding; stripping the origin leaves the path.
    auto url = app_->router.call("resource_media_url", {{"request", {{"accountId", kAccount}, {"resourceId", kResource}}}});
    EXPECT_TRUE(url.answer.has_value());
    return url.answer->get<std::string>().substr(door_->origin().size());
  }
  // Writes one byte into every regular file under the store root, at an offset that grows by
  // kChunk + 16 for each index.
  void damage_chunk(std::uint64_t index) {
    for (const auto& entry : std::filesystem::directory_iterator(app_->state.resources->root())) {
      if (!entry.is_regular_file()) continue;
      std::fstream io(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
      io.seekp(static_cast<std::streamoff>(44 + index * (kChunk + 16) + 5));
      io.put('\x55');
    }
  }

  vorameline::testing::TempDir temp_;
  platform::MemoryCredentialStore credentials_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<MediaDoor> door_;
  int port_ = 0;
};

}  // namespace

TEST_F(MediaDoorTest, AnswersRangesOfAStoredCopy) {
  // 3 * kChunk + 5 bytes means three full chunks and a five-byte last one, 3145733 bytes in all.
  const std::string plain = patterned(3 * kChunk + 5);
  keep(plain);
  const std::string path = media_path();
  EXPECT_TRUE(path.starts_with("/") && path.ends_with("/compte%201%2F%C3%A9/shanti.recitation")) << path;
  const std::string total = std::to_string(plain.size());

  struct Case {
    std::string method, range;
    int status;
    std::uint64_t first, length;  // of the body
    std::string content_range;    // "" when absent
  };
  // Each case names a status and the slice the body must equal. For example, "bytes=1572864-"
  // starts halfway through chunk 1 and runs 3145733 - 1572864 = 1572869 bytes.
  const Case cases[] = {
      {"GET", "", 200, 0, plain.size(), ""},
      {"GET", "bytes=0-", 206, 0, plain.size(), "bytes 0-3145732/" + total},
      {"GET", "bytes=1048575-1048576", 206, kChunk - 1, 2, "bytes 1048575-1048576/" + total},
      {"GET", "bytes=1572864-", 206, kChunk + kChunk / 2, plain.size() - kChunk - kChunk / 2,
       "bytes 1572864-3145732/" + total},
      {"GET", "bytes=-10", 206, plain.size() - 10, 10, "bytes 3145723-3145732/" + total},
      {"HEAD", "bytes=10-19", 206, 0, 0, "bytes 10-19/" + total},
      {"GET", "bytes=3145733-", 416, 0, 0, "bytes */" + total},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.range);
    HttpAnswer answer = fetch(port_, c.method, path, c.range);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers["Content-Type"], "audio/ogg");
    EXPECT_EQ(answer.headers["Accept-Ranges"], "bytes");
    EXPECT_EQ(answer.headers["Cache-Control"], "no-store");
    EXPECT_EQ(answer.headers.contains("Content-Range") ? answer.headers["Content-Range"] : "", c.content_range);
    if (c.method == "HEAD") {
      // HEAD still reports the length of the range, which is 10 bytes for 10-19, while the body
      // stays empty.
      EXPECT_EQ(answer.headers["Content-Length"], "10");
    }
    ASSERT_EQ(answer.body.size(), c.length);
    EXPECT_TRUE(answer.body == plain.substr(c.first, c.length));
  }
}

TEST_F(MediaDoorTest, RefusesWhatItDoesNotServe) {
  keep(patterned(100));
  const std::string path = media_path();
  // The secret segment is taken together with its leading '/'.
  const std::string secret = path.substr(0, path.find('/', 1));
  // A secret of the same length made of zeros must be refused.
  EXPECT_EQ(fetch(port_, "GET", "/" + std::string(64, '0') + path.substr(secret.size())).status, 404) << "wrong secret";
  EXPECT_EQ(fetch(port_, "GET", secret + "/other/" + kResource).status, 404) << "another account";
  EXPECT_EQ(fetch(port_, "GET", secret + "/x/unknown").status, 404);
  // An invalid escape is answered as an unknown resource.
  EXPECT_EQ(fetch(port_, "GET", secret + "/%zz/x").status, 404);
  EXPECT_EQ(fetch(port_, "POST", path).status, 405);

  // Without a base URL, the command gives no answer.
  app_->state.media_base_url.clear();
  auto refused = app_->router.call("resource_media_url", {{"request", {{"accountId", kAccount}, {"resourceId", kResource}}}});
  EXPECT_FALSE(refused.answer.has_value()) << "no door, no URL";
}

TEST_F(MediaDoorTest, DamageIsAnErrorOrAShortBodyNeverOtherBytes) {
  const std::string plain = patterned(3 * kChunk + 5);
  keep(plain);
  damage_chunk(2);
  const std::string path = media_path();
  // Chunk 2 starts at 2097152, so this range's first piece is damaged and the answer is 500 before
  // any body is sent.
  EXPECT_EQ(fetch(port_, "GET", path, "bytes=2097152-2097160").status, 500) << "damage in the first chunk of the range";
  // The first piece comes from intact chunk 1, so the headers promise 3145733 - 1048576 = 2097157
  // bytes. The body then stops once chunk 2 fails.
  HttpAnswer cut = fetch(port_, "GET", path, "bytes=1048576-");
  EXPECT_EQ(cut.status, 206);
  EXPECT_EQ(cut.headers["Content-Length"], std::to_string(plain.size() - kChunk));
  EXPECT_TRUE(cut.body == plain.substr(kChunk, kChunk)) << "chunk 1 whole, then the connection ends";
  // The five-byte tail is chunk 3, which reads on its own without touching chunk 2.
  EXPECT_EQ(fetch(port_, "GET", path, "bytes=3145728-").body, plain.substr(3 * kChunk)) << "chunks past the damage";
}

TEST_F(MediaDoorTest, StopsWhileAPlayerHoldsAnAnswerOpen) {
  keep(patterned(3 * kChunk + 5));
  int fd = connect_to(port_);
  std::string request = "GET " + media_path() + " HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  char some[16];
  // The test stops reading here, leaving the door's task with most of the body still to send.
  ASSERT_GT(::recv(fd, some, sizeof some, 0), 0);  // the answer has begun; nothing more is read
  // reset must return: the destructor's shutdown ends the connection that the test still holds
  // open.
  door_.reset();  // returns: the stalled connection is ended
  ::close(fd);
}
