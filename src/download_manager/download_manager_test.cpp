/*
 * Exercises DownloadManager::download end to end. A fixture opens a Vault and a ResourceStore in a
 * temporary directory, builds requests whose size and SHA-256 match a chosen body, and records
 * every progress callback of a run. Plain-HTTP cases are served by LoopbackServer, whose script
 * sets the status, headers, body, pacing and early close for each request path. The HTTPS case
 * forks an openssl s_server that uses a self-signed certificate. The tests check the stored result
 * and the progress sequence, how statuses and damaged bodies map to DownloadError values, URL and
 * request validation, cancellation, one transfer per resource and per transfer id, a full disk,
 * and certificate trust.
 */
#include "download_manager/download_manager.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <openssl/sha.h>
#include <sys/mount.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <fstream>
#include <future>

#include "download_manager/loopback_server.h"
#include "media_crypto/resource_format.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace fs = std::filesystem;
using namespace vorameline;
using namespace vorameline::download_manager;
using testing_server = vorameline::download_manager::testing::LoopbackServer;
using vorameline::download_manager::testing::ScriptedResponse;
using vorameline::download_manager::testing::patterned_body;

namespace {
// Hex SHA-256 of `bytes`, used as a request's expected digest, so a request built from the exact
// body fails only if the server alters what it sends.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return media_crypto::to_hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    open_stores(dir_);
  }
  // Releases the store before the vault, the same order open_stores uses.
  void TearDown() override {
    store_.reset();
    vault_.reset();
  }
  // Drops any previous store and vault, then opens both on `dir`. value() throws if either open
  // fails, so a directory that cannot be opened stops the test at once.
  void open_stores(const fs::path& dir) {
    store_.reset();
    vault_.reset();
    vault_ = std::move(vault::Vault::open(dir, {&credentials_, platform::fill_random, platform::now_millis_text}).value());
    store_ = std::move(
        resource_store::ResourceStore::open(dir, {&credentials_, platform::fill_random, platform::now_millis_text, {}}).value());
  }
  // Announced size and digest come from `body`. The defaults, transfer "t1" and resource "res"
  // under account "acc", are the ones nothing_left_behind inspects.
  DownloadRequest request(const std::string& url, const std::string& body, std::string transfer = "t1",
                          std::string resource = "res") {
    return {transfer, "acc", resource, "1.0.0", "audio/mpeg", body.size(), sha256_hex(body), url};
  }
  // One download's outcome together with every Progress the callback received, in arrival order.
  struct Run {
    std::expected<resource_store::Inspection, DownloadError> result;
    std::vector<Progress> progress;
  };
  // The result starts as an invalid_request error only because std::expected needs some value;
  // download's return replaces it. The callback captures `out` by reference.
  Run run(const DownloadRequest& r) {
    Run out{std::unexpected(invalid_request()), {}};
    out.result = manager_.download(store_.get(), vault_.get(), r, [&](const Progress& p) { out.progress.push_back(p); });
    return out;
  }
  // True when the store's temporary folder is empty and acc/res reads as absent, meaning a failed
  // download left neither partial data nor a resource entry.
  bool nothing_left_behind() {
    return fs::is_empty(store_->root() / resource_store::kTmpFolder) &&
           store_->inspect(*vault_, "acc", "res")->state == "absent";
  }

  // temp_ is declared before dir_, so it is constructed first and dir_ is initialised from an
  // existing directory.
  vorameline::testing::TempDir temp_;
  fs::path dir_ = temp_.path();
  platform::MemoryCredentialStore credentials_;
  std::unique_ptr<vault::Vault> vault_;
  std::unique_ptr<resource_store::ResourceStore> store_;
  // A single manager serves every call in a test, including concurrent ones from std::async
  // threads.
  DownloadManager manager_;
};
}  // namespace

TEST_F(DownloadManagerTest, StreamsIntoTheStoreWithOrderedProgress) {
  // 3 MiB + 11 = 3145739 bytes, sent in the default 64 KiB pieces 1 ms apart, so several
  // downloading updates arrive before verifying.
  const std::string body = patterned_body(3 * 1024 * 1024 + 11);
  testing_server server([&](const std::string&) {
    ScriptedResponse r;
    r.body = body;
    r.delay_between_pieces = std::chrono::milliseconds(1);
    return r;
  });
  auto outcome = run(request(server.url("/signed?token=x"), body));
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  EXPECT_EQ(outcome.result->state, "valid");
  // Four chunks are expected for a body a little over three MiB.
  EXPECT_EQ(outcome.result->chunk_count, 4u);
  ASSERT_GE(outcome.progress.size(), 3u);
  // The first update reports 0 bytes with the announced total, before any data has arrived.
  EXPECT_EQ(outcome.progress.front(), (Progress{"downloading", 0, 3145739}));
  EXPECT_EQ(outcome.progress.back(), (Progress{"verifying", 3145739, 3145739}));
  // The update just before verifying must report every byte, even when the last piece is short.
  const auto& full = outcome.progress[outcome.progress.size() - 2];
  EXPECT_EQ(full.state, "downloading");
  EXPECT_EQ(full.received_bytes, body.size()) << "the 100 % message is always sent";
  for (std::size_t i = 1; i < outcome.progress.size(); ++i)
    EXPECT_GE(outcome.progress[i].received_bytes, outcome.progress[i - 1].received_bytes);
  // Exactly one request, so the transfer neither retries nor fetches in ranges.
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(DownloadManagerTest, AnEmptyResource) {
  testing_server server([](const std::string&) { return ScriptedResponse{}; });
  // A zero-length body still yields exactly one downloading and one verifying update, both 0 of 0.
  auto outcome = run(request(server.url("/empty"), ""));
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  EXPECT_EQ(outcome.result->chunk_count, 0u);
  ASSERT_EQ(outcome.progress.size(), 2u);
  EXPECT_EQ(outcome.progress[0], (Progress{"downloading", 0, 0}));
  EXPECT_EQ(outcome.progress[1], (Progress{"verifying", 0, 0}));
}

// Each case changes one aspect of a correct 100-byte response, and every failure must leave
// nothing behind in the store.
TEST_F(DownloadManagerTest, StatusesAndBodiesMapToTheirErrors) {
  const std::string body = patterned_body(100);
  struct Case {
    const char* label;
    ScriptedResponse response;
    DownloadError expected;
  };
  // Starts from the correct body and lets `edit` change only what the case is about.
  auto with = [&](auto edit) {
    ScriptedResponse r;
    r.body = body;
    edit(r);
    return r;
  };
  // 408, 429 and 503 map to network errors whose last field is true. 401 and 403, 404, and 304 map
  // to errors whose last field is false. With Content-Length sent, a short announcement or an
  // early close is caught from the header. Without it, the body ends with the connection, so
  // extra, missing or flipped bytes show up only as an integrity failure.
  const std::vector<Case> cases = {
      {"403", with([](auto& r) { r.status = 403; }), {"http_denied", "Le serveur a refusé le téléchargement.", false}},
      {"401", with([](auto& r) { r.status = 401; }), {"http_denied", "Le serveur a refusé le téléchargement.", false}},
      {"404", with([](auto& r) { r.status = 404; }), {"http_permanent", "La ressource distante est indisponible (404).", false}},
      {"503", with([](auto& r) { r.status = 503; }), {"network", "Le serveur est temporairement indisponible (503).", true}},
      {"429", with([](auto& r) { r.status = 429; }), {"network", "Le serveur est temporairement indisponible (429).", true}},
      {"408", with([](auto& r) { r.status = 408; }), {"network", "Le serveur est temporairement indisponible (408).", true}},
      {"304", with([](auto& r) { r.status = 304; }), {"http_permanent", "La ressource distante est indisponible (304).", false}},
      {"announced 99", with([&](auto& r) { r.body = body.substr(0, 99); }), announced_size_mismatch()},
      {"cut short", with([](auto& r) { r.close_after = 60; }), interrupted()},
      {"one byte too many", with([&](auto& r) { r.body = body + "x"; r.announce_length = false; }),
       {"integrity", "La ressource reçue n’a pas passé la vérification d’intégrité.", false}},
      {"unannounced 99", with([&](auto& r) { r.body = body.substr(0, 99); r.announce_length = false; }),
       {"integrity", "La ressource reçue n’a pas passé la vérification d’intégrité.", false}},
      {"wrong bytes", with([&](auto& r) { r.body[50] ^= 1; }),
       {"integrity", "La ressource reçue n’a pas passé la vérification d’intégrité.", false}},
  };
  for (const auto& c : cases) {
    // A fresh server for each case. It is destroyed at the end of the iteration, before the next
    // case starts its own.
    testing_server server([&](const std::string&) { return c.response; });
    auto outcome = run(request(server.url("/r"), body));
    ASSERT_FALSE(outcome.result.has_value()) << c.label;
    EXPECT_EQ(outcome.result.error(), c.expected) << c.label << ": " << outcome.result.error().message;
    EXPECT_TRUE(nothing_left_behind()) << c.label;
  }
  // Nobody listening.
  int port = 0;
  { testing_server gone([](const std::string&) { return ScriptedResponse{}; }); port = gone.port(); }
  // The port belonged to a server that has already been destroyed, so the connection is refused
  // and the download reports unreachable.
  auto refused = run(request("http://127.0.0.1:" + std::to_string(port) + "/r", body));
  EXPECT_EQ(refused.result.error(), unreachable());
}

TEST_F(DownloadManagerTest, RequestAndUrlRules) {
  const std::string body = patterned_body(10);
  struct Case {
    std::string url;
    DownloadError expected;
  };
  // Any non-HTTPS scheme is refused as https_required, whatever the host. Relative text, non-URLs
  // and a URL longer than 8200 characters are refused as invalid_access_url.
  const std::vector<Case> cases = {
      {"http://example.org/r", https_required()},
      {"http://10.0.0.1/r", https_required()},
      {"ftp://localhost/r", https_required()},
      {"file:///etc/passwd", https_required()},
      {"/relative/path", invalid_access_url()},
      {"not a url", invalid_access_url()},
      {"https://example.org/" + std::string(8200, 'a'), invalid_access_url()},
  };
  // Labels are cut to 40 characters so the long-URL case stays readable in failure output.
  for (const auto& c : cases) EXPECT_EQ(run(request(c.url, body)).result.error(), c.expected) << c.url.substr(0, 40);

  auto bad = request("https://example.org/r", body);
  // An uppercase hex digit makes the digest invalid even though it names the same value.
  bad.sha256[0] = 'A';
  EXPECT_EQ(run(bad).result.error(), invalid_request());
  bad = request("https://example.org/r", body, std::string(129, 't'));
  EXPECT_EQ(run(bad).result.error(), invalid_request());
  // A blank transfer id is refused, while cancelling an id with no transfer succeeds and does
  // nothing.
  EXPECT_EQ(manager_.cancel(" ").error(), invalid_transfer_id());
  EXPECT_TRUE(manager_.cancel("nobody").has_value());
}

TEST_F(DownloadManagerTest, CancellationWakesTheTransferWhereverItWaits) {
  const std::string body = patterned_body(2 * 1024 * 1024);
  // In the first pass the server holds back its head for 1500 ms. In the second it streams 2 MiB
  // in 1 KiB pieces 5 ms apart, about 2048 × 5 ms ≈ 10 s, so cancel always lands while the
  // transfer waits.
  for (bool while_streaming : {false, true}) {
    std::promise<void> started;
    testing_server server([&](const std::string&) {
      ScriptedResponse r;
      r.body = body;
      r.piece_size = 1024;
      if (while_streaming) r.delay_between_pieces = std::chrono::milliseconds(5);
      else r.delay_before_head = std::chrono::milliseconds(1500);
      return r;
    });
    auto pending = std::async(std::launch::async, [&] {
      return manager_.download(store_.get(), vault_.get(), request(server.url("/slow"), body), [&](const Progress& p) {
        if (p.state == "downloading" && p.received_bytes > 0) started.set_value();
      });
    });
    if (while_streaming) started.get_future().wait();
    else std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cancelled_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager_.cancel("t1").has_value());
    auto result = pending.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), cancelled()) << while_streaming;
    // Under one second proves the wait was interrupted, rather than ending when the server
    // finished sending.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(1)) << "woken, not polled";
    EXPECT_TRUE(nothing_left_behind());
  }
}

TEST_F(DownloadManagerTest, OneDownloadPerResourceAndPerTransfer) {
  const std::string body = patterned_body(200000);
  std::promise<void> started;
  // Only /slow is paced, 200 pieces of 1000 bytes 2 ms apart, keeping the first transfer busy for
  // about 400 ms while the others are tried.
  testing_server server([&](const std::string& path) {
    ScriptedResponse r;
    r.body = body;
    if (path == "/slow") {
      r.piece_size = 1000;
      r.delay_between_pieces = std::chrono::milliseconds(2);
    }
    return r;
  });
  auto first = std::async(std::launch::async, [&] {
    return manager_.download(store_.get(), vault_.get(), request(server.url("/slow"), body, "t1", "res"),
                             [&, once = true](const Progress& p) mutable {
                               // `once` keeps set_value to a single call, because a std::promise
                               // throws on a second one.
                               if (once && p.received_bytes > 0) started.set_value(), once = false;
                             });
  });
  started.get_future().wait();
  // The same resource under a new transfer id is refused as resource_busy, and the same transfer
  // id on another resource as transfer_busy.
  EXPECT_EQ(run(request(server.url("/fast"), body, "t2", "res")).result.error(), resource_busy());
  EXPECT_EQ(run(request(server.url("/fast"), body, "t1", "other")).result.error(), transfer_busy());
  ASSERT_TRUE(first.get().has_value()) << "the first transfer was not disturbed";
  // Both keys were released: the same resource and the other one download now.
  EXPECT_TRUE(run(request(server.url("/fast"), body, "t1", "other")).result.has_value());
  EXPECT_TRUE(run(request(server.url("/fast"), body, "t3", "res")).result.has_value());
}

TEST_F(DownloadManagerTest, AFullDiskIsReportedAsSuch) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  // Runs only as root with a 1 MiB tmpfs mounted, too small for the 3 MiB body.
  if (geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "needs to mount a small tmpfs";
  open_stores(small);
  const std::string body = patterned_body(3 * 1024 * 1024);
  testing_server server([&](const std::string&) {
    ScriptedResponse r;
    r.body = body;
    return r;
  });
  auto outcome = run(request(server.url("/big"), body));
  // The store and vault are released before the lazy unmount, and the fixture is reopened on the
  // temporary directory so it ends as it began.
  store_.reset();
  vault_.reset();
  ::umount2(small.c_str(), MNT_DETACH);
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_EQ(outcome.result.error(), (DownloadError{"disk_full", "L’espace disque disponible est insuffisant.", false}));
  open_stores(dir_);
}

namespace {
// `openssl s_server` serving the files of `dir` over HTTPS on 127.0.0.1, with a certificate
// made for the test; stopped when destroyed.
class TlsFileServer {
 public:
  explicit TlsFileServer(const fs::path& dir) : dir_(dir) {
    const std::string generate = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                                 "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                 (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                                 "' >/dev/null 2>&1";
    if (std::system(generate.c_str()) != 0) return;
    testing_server probe([](const std::string&) { return ScriptedResponse{}; });
    port_ = probe.port() + 1;  // a neighbour of a port just free; checked below by connecting
    // The child changes into `dir` because s_server's -WWW mode serves file names relative to its
    // working directory. _exit(127) runs only if exec fails.
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(1);
      const std::string accept = "127.0.0.1:" + std::to_string(port_);
      execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", "cert.pem", "-key", "key.pem",
             "-WWW", "-quiet", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Polls by connecting, up to 100 × 50 ms = 5 s, and stops at the first accepted connection.
    for (int attempt = 0; attempt < 100 && !ready_; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ready_ = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
    }
  }
  // Stops and reaps the child only if fork produced one.
  ~TlsFileServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  std::string url(const std::string& name) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + name; }
  fs::path certificate() const { return dir_ / "cert.pem"; }

 private:
  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};
}  // namespace

TEST_F(DownloadManagerTest, HttpsNeedsACertificateThisMachineTrusts) {
  const fs::path served = dir_ / "served";
  fs::create_directories(served);
  const std::string body = patterned_body(70000);
  // The served file holds exactly the body whose digest the request announces.
  std::ofstream(served / "video.mp4", std::ios::binary) << body;
  TlsFileServer server(served);
  if (!server.ready()) GTEST_SKIP() << "openssl s_server did not start";

  // Without extra trust, the self-signed certificate makes the connection fail, reported as
  // unreachable.
  auto untrusted = run(request(server.url("video.mp4"), body));
  ASSERT_FALSE(untrusted.result.has_value());
  EXPECT_EQ(untrusted.result.error(), unreachable()) << "an unknown certificate is never accepted";

  // Trust is added only around the second run and cleared right after, so later tests see the
  // default trust set.
  platform::set_extra_trusted_certificates(server.certificate().string());
  auto trusted = run(request(server.url("video.mp4"), body, "t2"));
  platform::set_extra_trusted_certificates("");
  ASSERT_TRUE(trusted.result.has_value()) << trusted.result.error().message;
  EXPECT_EQ(trusted.result->state, "valid");
}
