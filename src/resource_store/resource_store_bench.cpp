// The resource store's costs:
//  - import + finish (seal, hash, flush, then read back, decrypt and hash again) against the
//    compute limit of the same work in memory (2 × AEAD + 2 × SHA-256 over the same bytes);
//  - the peak memory of a 1 GiB import above the process's resident size before it;
//  - resource_read_chunk of a full chunk, JSON answer encoded;
//  - a media player's seek to the middle of a 20 MiB copy through the window's media door: the
//    request, its answer's head and first 64 KiB (what playback resumes from).
// Rerun: build/bench/resource_store_bench  (VORAMELINE_BENCH_DIR picks the disk, default /tmp)
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/media_door.h"
#include "app/startup.h"
#include "ipc/json_text.h"
#include "media_crypto/aead.h"
#include "media_crypto/resource_format.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "resource_store/resource_store.h"

namespace fs = std::filesystem;
using namespace vorameline;
using resource_store::kChunkSize;

namespace {
fs::path bench_dir(const char* name) {
  const char* base = std::getenv("VORAMELINE_BENCH_DIR");
  // Each run gets a fresh folder named by process id and bench name, so two runs never share one,
  // and remove_all clears anything a crashed run left behind.
  fs::path dir = fs::path(base ? base : "/tmp") / ("vm-bench-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::uint8_t> chunk_pattern() {
  std::vector<std::uint8_t> bytes(kChunkSize);
  // The pattern is fixed, so one digest computed up front matches every import of the same chunk
  // count.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  return bytes;
}

// The digest of `chunks` copies of `chunk`, as the descriptor must announce it.
std::string digest_of_repeated(const std::vector<std::uint8_t>& chunk, std::size_t chunks) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  // Feeding the same chunk `chunks` times hashes, say, 256 MiB while holding only the one 1 MiB
  // chunk.
  for (std::size_t i = 0; i < chunks; ++i) EVP_DigestUpdate(ctx, chunk.data(), chunk.size());
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  return media_crypto::to_hex(std::span<const std::uint8_t>(digest, length));
}

struct Store {
  fs::path dir;
  platform::MemoryCredentialStore credentials;
  std::unique_ptr<app::Application> app;
  // Each fixture starts a whole application on its own folder and credential store, so the store
  // is reached the way the program reaches it.
  explicit Store(const char* name) : dir(bench_dir(name)) {
    app::Options options;
    options.data_dir = dir;
    app = std::move(app::start_application(options, {{&credentials, platform::fill_random, platform::now_millis_text}}).value());
  }
  ~Store() {
    // The application goes first so its store lets go of its files before the folder is deleted.
    app.reset();
    fs::remove_all(dir);
  }
  std::expected<resource_store::Inspection, media_crypto::ResourceErrorKind> import(const std::vector<std::uint8_t>& chunk,
                                                                                   std::size_t chunks,
                                                                                   const std::string& digest) {
    auto& store = *app->state.resources;
    // The announced size must equal what is appended: 256 chunks × 1,048,576 = 268,435,456 bytes.
    // Every import reuses account "acc" and resource "res".
    auto begun = store.begin_import(*app->state.vault, "acc", {"res", "1.0.0", "video/mp4", chunks * kChunkSize, digest});
    if (!begun) return std::unexpected(begun.error());
    for (std::size_t i = 0; i < chunks; ++i)
      if (auto ok = store.append_import(begun->upload_id, chunk); !ok) return std::unexpected(ok.error());
    return store.finish_import(*app->state.vault, begun->upload_id);
  }
};

// A count of kChunkSize chunks, so 256 of them make 256 MiB.
constexpr std::size_t k256MiB = 256;

void BM_ComputeLimit256MiB(benchmark::State& state) {
  auto chunk = chunk_pattern();
  // The sealed buffer holds 16 bytes more than the chunk, as seal's output.
  std::vector<std::uint8_t> sealed(chunk.size() + 16), opened(chunk.size());
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 24> nonce{};
  for (auto _ : state) {
    EVP_MD_CTX* first = EVP_MD_CTX_new();
    EVP_MD_CTX* second = EVP_MD_CTX_new();
    EVP_DigestInit_ex(first, EVP_sha256(), nullptr);
    EVP_DigestInit_ex(second, EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < k256MiB; ++i) {
      // Only the last nonce byte changes, giving each of the 256 chunks of one iteration its own
      // nonce; i stays below 256, so it fits the byte.
      nonce[23] = static_cast<std::uint8_t>(i);
      EVP_DigestUpdate(first, chunk.data(), chunk.size());
      media_crypto::seal(key, nonce, {}, chunk, sealed);
      media_crypto::open(key, nonce, {}, sealed, opened);
      EVP_DigestUpdate(second, opened.data(), opened.size());
    }
    unsigned char digest[32];
    EVP_DigestFinal_ex(first, digest, nullptr);
    // Both digests land in the same buffer because only the time spent hashing counts.
    EVP_DigestFinal_ex(second, digest, nullptr);
    EVP_MD_CTX_free(first);
    EVP_MD_CTX_free(second);
  }
  // Each iteration counts 256 × 1,048,576 bytes, the same figure as the import bench, so their
  // throughputs compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k256MiB * kChunkSize));
}

void BM_ImportAndFinish256MiB(benchmark::State& state) {
  Store store("import");
  auto chunk = chunk_pattern();
  const std::string digest = digest_of_repeated(chunk, k256MiB);
  for (auto _ : state)
    if (!store.import(chunk, k256MiB, digest)) state.SkipWithError("import failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k256MiB * kChunkSize));
}

std::int64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  return -1;
}

void BM_PeakMemoryImport1GiB(benchmark::State& state) {
  Store store("memory");
  auto chunk = chunk_pattern();
  const std::string digest = digest_of_repeated(chunk, 1024);
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak resident size from now
    const std::int64_t baseline = status_kib("VmRSS:");
    if (!store.import(chunk, 1024, digest)) state.SkipWithError("import failed");
    // Both values are in KiB, so dividing the difference by 1024 gives MiB.
    state.counters["peak_above_baseline_MiB"] = static_cast<double>(status_kib("VmHWM:") - baseline) / 1024.0;
  }
}

void BM_ReadChunkEncoded(benchmark::State& state) {
  Store store("read");
  auto chunk = chunk_pattern();
  if (!store.import(chunk, 2, digest_of_repeated(chunk, 2))) state.SkipWithError("import failed");
  // Index 1 is the second of the two imported chunks, so a full 1 MiB chunk is read.
  const Json args = {{"request", {{"accountId", "acc"}, {"resourceId", "res"}, {"chunkIndex", 1}}}};
  for (auto _ : state) {
    auto outcome = store.app->router.call("resource_read_chunk", args);
    // Encoding sits inside the loop, so the JSON text of the chunk is part of the measured cost.
    benchmark::DoNotOptimize(ipc::encode_json(*outcome.answer));
  }
}

void BM_MediaDoorSeekToMiddle20MiB(benchmark::State& state) {
  Store store("seek");
  auto chunk = chunk_pattern();
  if (!store.import(chunk, 20, digest_of_repeated(chunk, 20))) state.SkipWithError("import failed");
  auto door = app::MediaDoor::open(store.app->state);
  if (!door) return state.SkipWithError("no media door");
  const std::string origin = (*door)->origin();
  // The digits after the last colon of the origin are taken as the port.
  const int port = std::stoi(origin.substr(origin.rfind(':') + 1));
  const std::string path = (*door)->base_url().substr(origin.size()) + "/" + app::media_resource_path("acc", "res");
  // The range starts at 10 × 1,048,576 + 12,345 = 10,498,105, which is 12,345 bytes into chunk 10
  // of the 20, and is left open to the end.
  const std::string request = "GET " + path + " HTTP/1.1\r\nRange: bytes=" + std::to_string(10 * kChunkSize + 12345) + "-\r\n\r\n";
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      state.SkipWithError("request failed");
    std::size_t received = 0;
    // Every recv writes to the buffer's start; only the count matters, and reading stops once 64
    // KiB, head included, has arrived or the door closes the connection.
    for (ssize_t got; received < buffer.size() && (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
      received += static_cast<std::size_t>(got);
    ::close(fd);
    if (received < buffer.size()) state.SkipWithError("short answer");
  }
  // The door is closed while the application it reads from still exists; the fixture, declared
  // earlier, is destroyed after it.
  door->reset();
}
}  // namespace

// Three timed iterations of 256 MiB each keep the run short; real time is used because the work is
// disk and crypto bound, not only CPU time on this thread.
BENCHMARK(BM_ComputeLimit256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportAndFinish256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// One iteration is enough because the peak memory counter is the result, not the time.
BENCHMARK(BM_PeakMemoryImport1GiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadChunkEncoded)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_MediaDoorSeekToMiddle20MiB)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK_MAIN();
