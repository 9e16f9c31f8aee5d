#pragma once
// A genuine resource file built in memory exactly as an import builds one, from fixed keys and
// random values so that every failure replays. For the tests and the fuzz target only.

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "media_crypto/crypto_metadata.h"
#include "media_crypto/resource_file.h"
#include "media_crypto/resource_format.h"

namespace vorameline::media_crypto::testing {

// The values an import draws at random, here derived from one seed byte.
struct CopyMaterial {
  Key root_key, content_key;
  std::array<std::uint8_t, 16> nonce_prefix{};
  std::array<std::uint8_t, 24> key_wrap_nonce{};

  explicit CopyMaterial(std::uint8_t seed) {
    auto fill = [seed](std::span<std::uint8_t> out, std::uint8_t salt) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(seed * 31 + salt * 7 + i * 13);
    };
    fill(root_key.bytes(), 1);
    fill(content_key.bytes(), 2);
    fill(nonce_prefix, 3);
    fill(key_wrap_nonce, 4);
  }
};

struct Copy {
  ResourceRow row;
  CryptoMetadata metadata;
  std::vector<std::uint8_t> plaintext;
  std::vector<std::uint8_t> image;  // the whole file: header, then the sealed chunks
  std::uint32_t chunk_size = 0;

  std::vector<std::uint8_t> chunk_plaintext(std::uint64_t index) const {
    auto start = plaintext.begin() + static_cast<std::ptrdiff_t>(index * chunk_size);
    return {start, start + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(chunk_size, plaintext.size() - index * chunk_size))};
  }
  std::uint64_t count() const { return chunk_count(plaintext.size(), chunk_size); }
};

inline std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> sum{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum.data(), &length, EVP_sha256(), nullptr);
  return to_hex(sum);
}

// Bytes 0, 1, 2, … scrambled a little, so that chunks differ from one another.
inline std::vector<std::uint8_t> sample_plaintext(std::size_t size, std::uint8_t salt = 0) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + salt);
  return bytes;
}

inline Copy make_copy(const CopyIdentity& identity, std::vector<std::uint8_t> plaintext, std::uint32_t chunk_size,
                      const CopyMaterial& material) {
  Copy copy;
  copy.chunk_size = chunk_size;
  copy.row = {identity.account_id, identity.resource_id, identity.opaque_name, identity.version, plaintext.size(),
              sha256_hex(plaintext), ""};
  auto wrapped = wrap_content_key(material.root_key, material.content_key, material.key_wrap_nonce,
                                  binding(kKeyLabel, identity));
  copy.row.crypto_metadata_json =
      encode_crypto_metadata(chunk_size, to_hex(material.key_wrap_nonce), to_hex(wrapped.value()));
  copy.metadata = decode_crypto_metadata(copy.row.crypto_metadata_json).value();

  Header header{chunk_size, plaintext.size(), chunk_count(plaintext.size(), chunk_size), material.nonce_prefix};
  auto header_bytes = encode_header(header);
  copy.image.assign(header_bytes.begin(), header_bytes.end());
  ChunkSealer sealer(material.content_key, material.nonce_prefix, binding(kChunkLabel, identity));
  copy.plaintext = std::move(plaintext);
  for (std::uint64_t i = 0; i < header.chunk_count; ++i) (void)sealer.seal(i, copy.chunk_plaintext(i), copy.image).value();
  return copy;
}

// Each resource gets its own opaque name, as the store draws one per copy.
inline CopyIdentity sample_identity(const std::string& resource_id = "res-1") {
  std::span<const std::uint8_t> id(reinterpret_cast<const std::uint8_t*>(resource_id.data()), resource_id.size());
  return {"acc-7", resource_id, sha256_hex(id) + ".pres", "3"};
}

}  // namespace vorameline::media_crypto::testing
