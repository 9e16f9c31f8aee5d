// What the media layer costs per byte: the two XChaCha20-Poly1305 engines on 1 MiB chunks (the
// store's chunk size) and on a 48-byte key wrap, SHA-256 from both libraries, and the reader end
// to end (one chunk read and opened from a file; a whole copy verified).
//   build/bench/media_crypto_bench     (the "bytes" column counts in powers of 1000 per second)
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <unistd.h>

#include <fstream>

#include "media_crypto/aead.h"
#include "media_crypto/resource_copy_for_tests.h"
#include "media_crypto/resource_file.h"

namespace fs = std::filesystem;
using namespace vorameline::media_crypto;

namespace {

constexpr std::int64_t kMiB = 1 << 20;

AeadEngine engine_of(const benchmark::State& state) {
  return state.range(0) == 0 ? AeadEngine::openssl : AeadEngine::libsodium;
}

void report(benchmark::State& state, std::int64_t bytes_per_iteration, const char* label) {
  // Decimal units: "bytes=2.4G/s" is 2.4 GB/s, i.e. 2,400 MB/s.
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes_per_iteration),
                                               benchmark::Counter::kIsRate);
  state.SetLabel(label);
}

struct Material {
  std::array<std::uint8_t, kKeyBytes> key{};
  std::array<std::uint8_t, kNonceBytes> nonce{};
  std::vector<std::uint8_t> aad = std::vector<std::uint8_t>(120, 0x33);  // about a chunk binding + index
  Material() {
    key.fill(0x42);
    nonce.fill(0x24);
  }
};

void BM_Seal(benchmark::State& state) {
  Material m;
  std::vector<std::uint8_t> plaintext(static_cast<std::size_t>(state.range(1)), 0x5a);
  std::vector<std::uint8_t> sealed(plaintext.size() + kTagBytes);
  for (auto _ : state) {
    if (!seal(m.key, m.nonce, m.aad, plaintext, sealed, engine_of(state))) state.SkipWithError("seal failed");
    benchmark::DoNotOptimize(sealed.data());
  }
  report(state, state.range(1), state.range(0) == 0 ? "openssl" : "libsodium");
}

void BM_Open(benchmark::State& state) {
  Material m;
  std::vector<std::uint8_t> plaintext(static_cast<std::size_t>(state.range(1)), 0x5a);
  std::vector<std::uint8_t> sealed(plaintext.size() + kTagBytes);
  (void)seal(m.key, m.nonce, m.aad, plaintext, sealed);
  for (auto _ : state) {
    if (!open(m.key, m.nonce, m.aad, sealed, plaintext, engine_of(state))) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(plaintext.data());
  }
  report(state, state.range(1), state.range(0) == 0 ? "openssl" : "libsodium");
}

void BM_Sha256(benchmark::State& state) {
  std::vector<std::uint8_t> data(kMiB, 0x77);
  std::array<std::uint8_t, 32> sum{};
  if (sodium_init() < 0) state.SkipWithError("libsodium unavailable");
  for (auto _ : state) {
    if (state.range(0) == 0) {
      unsigned int length = 0;
      EVP_Digest(data.data(), data.size(), sum.data(), &length, EVP_sha256(), nullptr);
    } else {
      crypto_hash_sha256(sum.data(), data.data(), data.size());
    }
    benchmark::DoNotOptimize(sum.data());
  }
  report(state, kMiB, state.range(0) == 0 ? "openssl" : "libsodium");
}

// A copy of 16 chunks of 1 MiB written to the temporary folder (so served from the page cache).
struct StoredCopy {
  testing::CopyMaterial material{1};
  testing::Copy copy;
  fs::path path;
  StoredCopy() {
    copy = testing::make_copy(testing::sample_identity(), testing::sample_plaintext(16 * kMiB), kMiB, material);
    path = fs::temp_directory_path() / ("vm-media-bench-" + std::to_string(getpid()) + ".pres");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(copy.image.data()), static_cast<std::streamsize>(copy.image.size()));
  }
  ~StoredCopy() { fs::remove(path); }
};

void BM_ReadChunk(benchmark::State& state) {
  StoredCopy stored;
  std::uint64_t index = 0;
  for (auto _ : state) {
    auto chunk = read_chunk(stored.path, stored.copy.row, stored.material.root_key, stored.copy.metadata, index);
    if (!chunk) state.SkipWithError(message(chunk.error()).c_str());
    index = (index + 1) % 16;
  }
  report(state, kMiB, "1 MiB chunk from a file");
}

void BM_VerifyCopy(benchmark::State& state) {
  StoredCopy stored;
  for (auto _ : state)
    if (auto verified = verify_copy(stored.path, stored.copy.row, stored.material.root_key); !verified)
      state.SkipWithError(message(verified.error()).c_str());
  report(state, 16 * kMiB, "16 MiB copy");
}

}  // namespace

BENCHMARK(BM_Seal)->ArgsProduct({{0, 1}, {kMiB, 48}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open)->ArgsProduct({{0, 1}, {kMiB, 48}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha256)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
