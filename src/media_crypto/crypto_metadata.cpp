/*
 * Writes and reads the JSON record that describes a resource's encryption. encode builds it with
 * its members in a fixed order. decode accepts any member order but refuses text that does not
 * parse, lacks a member, or has a member of the wrong type or range.
 */
#include "media_crypto/crypto_metadata.h"

#include <nlohmann/json.hpp>

#include "media_crypto/resource_format.h"

namespace vorameline::media_crypto {

std::string encode_crypto_metadata(std::uint32_t chunk_size, std::string_view key_wrap_nonce_hex,
                                   std::string_view wrapped_key_hex) {
  // ordered_json keeps insertion order, so the output always reads format, chunkSize,
  // keyWrapNonce, wrappedKey.
  nlohmann::ordered_json record;
  record["format"] = kFormatName;
  record["chunkSize"] = chunk_size;
  record["keyWrapNonce"] = key_wrap_nonce_hex;
  record["wrappedKey"] = wrapped_key_hex;
  // Replacing invalid UTF-8 rather than throwing: the callers pass hexadecimal text anyway.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<CryptoMetadata> decode_crypto_metadata(std::string_view json) {
  // With exceptions off, bad text gives a discarded value instead of throwing.
  auto record = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return std::nullopt;  // also what a parse failure gives (discarded)
  auto format = record.find("format");
  auto chunk_size = record.find("chunkSize");
  auto nonce = record.find("keyWrapNonce");
  auto wrapped = record.find("wrappedKey");
  if (format == record.end() || chunk_size == record.end() || nonce == record.end() || wrapped == record.end())
    return std::nullopt;
  if (!format->is_string() || !nonce->is_string() || !wrapped->is_string()) return std::nullopt;
  // Negative numbers parse as number_integer and fractions as number_float: both refused.
  if (!chunk_size->is_number_unsigned() || chunk_size->get<std::uint64_t>() > 0xffffffffu) return std::nullopt;

  CryptoMetadata metadata;
  metadata.format = format->get<std::string>();
  // The range check above means this cast keeps every bit.
  metadata.chunk_size = static_cast<std::uint32_t>(chunk_size->get<std::uint64_t>());
  metadata.key_wrap_nonce = nonce->get<std::string>();
  metadata.wrapped_key = wrapped->get<std::string>();
  return metadata;
}

}  // namespace vorameline::media_crypto
