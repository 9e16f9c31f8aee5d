#pragma once
// The crypto metadata kept in the vault row beside each resource file:
// {"format":"vorameline-resource-v1","chunkSize":…,"keyWrapNonce":"<48 hex>","wrappedKey":"<96 hex>"}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorameline::media_crypto {

struct CryptoMetadata {
  std::string format;
  std::uint32_t chunk_size = 0;
  std::string key_wrap_nonce;  // hexadecimal, as stored
  std::string wrapped_key;     // hexadecimal, as stored
};

// Compact JSON, members in the fixed order.
std::string encode_crypto_metadata(std::uint32_t chunk_size, std::string_view key_wrap_nonce_hex,
                                   std::string_view wrapped_key_hex);
// nullopt when the text does not parse, a member is missing or has the wrong type, or chunkSize
// is not an unsigned 32-bit integer. `format` is not compared.
std::optional<CryptoMetadata> decode_crypto_metadata(std::string_view json);

}  // namespace vorameline::media_crypto
