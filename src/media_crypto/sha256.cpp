/*
 * Wraps an OpenSSL digest context: the constructor creates and initialises it, update feeds bytes,
 * and finish writes the 32-byte result. ok_ stays false after the first failure, so every later
 * call fails too.
 */
#include "media_crypto/sha256.h"

#include <openssl/evp.h>

namespace vorameline::media_crypto {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()), ok_(ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1) {}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

bool Sha256::update(std::span<const std::uint8_t> bytes) {
  ok_ = ok_ && EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1;
  return ok_;
}

std::optional<Sha256::Digest> Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  ok_ = ok_ && EVP_DigestFinal_ex(ctx_, digest.data(), &length) == 1 && length == digest.size();
  if (!ok_) return std::nullopt;
  return digest;
}

}  // namespace vorameline::media_crypto
