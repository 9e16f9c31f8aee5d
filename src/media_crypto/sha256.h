#pragma once
// Streaming SHA-256, OpenSSL's (it uses the processor's SHA instructions). One digest per
// object; not copyable, as two owners would free the state twice.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct evp_md_ctx_st;

namespace vorameline::media_crypto {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once anything has failed (the state could not be made, or an update failed).
  bool update(std::span<const std::uint8_t> bytes);
  // The digest of everything given; nullopt after a failure. Call once.
  std::optional<Digest> finish();

 private:
  evp_md_ctx_st* ctx_;
  bool ok_;
};

}  // namespace vorameline::media_crypto
