// The resource store's costs:
//  - import + finish (seal, hash, flush, then read back, decrypt and hash again) against the
//    compute limit of the same work in memory (2 × AEAD + 2 × SHA-256 over the same bytes);
//  - the peak memory of a 1 GiB import above the process's resident size before it;
//  - resource_read_chunk of a full chunk, JSON answer encoded.
// Rerun: build/bench/resource_store_bench  (VORAMELINE_BENCH_DIR picks the disk, default /tmp)
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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
  fs::path dir = fs::path(base ? base : "/tmp") / ("vm-bench-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::uint8_t> chunk_pattern() {
  std::vector<std::uint8_t> bytes(kChunkSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  return bytes;
}

// The digest of `chunks` copies of `chunk`, as the descriptor must announce it.
std::string digest_of_repeated(const std::vector<std::uint8_t>& chunk, std::size_t chunks) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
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
  explicit Store(const char* name) : dir(bench_dir(name)) {
    app::Options options;
    options.data_dir = dir;
    app = std::move(app::start_application(options, {{&credentials, platform::fill_random, platform::now_millis_text}}).value());
  }
  ~Store() {
    app.reset();
    fs::remove_all(dir);
  }
  std::expected<resource_store::Inspection, media_crypto::ResourceErrorKind> import(const std::vector<std::uint8_t>& chunk,
                                                                                   std::size_t chunks,
                                                                                   const std::string& digest) {
    auto& store = *app->state.resources;
    auto begun = store.begin_import(*app->state.vault, "acc", {"res", "1.0.0", "video/mp4", chunks * kChunkSize, digest});
    if (!begun) return std::unexpected(begun.error());
    for (std::size_t i = 0; i < chunks; ++i)
      if (auto ok = store.append_import(begun->upload_id, chunk); !ok) return std::unexpected(ok.error());
    return store.finish_import(*app->state.vault, begun->upload_id);
  }
};

constexpr std::size_t k256MiB = 256;

void BM_ComputeLimit256MiB(benchmark::State& state) {
  auto chunk = chunk_pattern();
  std::vector<std::uint8_t> sealed(chunk.size() + 16), opened(chunk.size());
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 24> nonce{};
  for (auto _ : state) {
    EVP_MD_CTX* first = EVP_MD_CTX_new();
    EVP_MD_CTX* second = EVP_MD_CTX_new();
    EVP_DigestInit_ex(first, EVP_sha256(), nullptr);
    EVP_DigestInit_ex(second, EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < k256MiB; ++i) {
      nonce[23] = static_cast<std::uint8_t>(i);
      EVP_DigestUpdate(first, chunk.data(), chunk.size());
      media_crypto::seal(key, nonce, {}, chunk, sealed);
      media_crypto::open(key, nonce, {}, sealed, opened);
      EVP_DigestUpdate(second, opened.data(), opened.size());
    }
    unsigned char digest[32];
    EVP_DigestFinal_ex(first, digest, nullptr);
    EVP_DigestFinal_ex(second, digest, nullptr);
    EVP_MD_CTX_free(first);
    EVP_MD_CTX_free(second);
  }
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
    state.counters["peak_above_baseline_MiB"] = static_cast<double>(status_kib("VmHWM:") - baseline) / 1024.0;
  }
}

void BM_ReadChunkEncoded(benchmark::State& state) {
  Store store("read");
  auto chunk = chunk_pattern();
  if (!store.import(chunk, 2, digest_of_repeated(chunk, 2))) state.SkipWithError("import failed");
  const Json args = {{"request", {{"accountId", "acc"}, {"resourceId", "res"}, {"chunkIndex", 1}}}};
  for (auto _ : state) {
    auto outcome = store.app->router.call("resource_read_chunk", args);
    benchmark::DoNotOptimize(ipc::encode_json(*outcome.answer));
  }
}
}  // namespace

BENCHMARK(BM_ComputeLimit256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportAndFinish256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeakMemoryImport1GiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadChunkEncoded)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_MAIN();
