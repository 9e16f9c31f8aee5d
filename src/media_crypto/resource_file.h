#pragma once
// Writing and reading resource files (layout in resource_format.h). The writer side is used by
// the import session; the reader never returns a plaintext byte of a chunk that did not
// authenticate, and holds one chunk at a time.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media_crypto/crypto_metadata.h"
#include "media_crypto/resource_error.h"
#include "media_crypto/resource_format.h"
#include "media_crypto/secret.h"

namespace vorameline::media_crypto {

// The vault row fields a reader uses.
struct ResourceRow {
  std::string account_id, resource_id, opaque_path, local_version;
  std::uint64_t byte_size = 0;
  std::string sha256;
  std::string crypto_metadata_json;

  CopyIdentity identity() const { return {account_id, resource_id, opaque_path, local_version}; }
};

// Writes the 44-byte header at the file's current position (the chunks follow it); the chunk
// count is computed. `fd` stays owned by the caller. Chunk size 0 → metadata_invalid.
std::expected<void, ResourceErrorKind> write_header(int fd, std::uint32_t chunk_size, std::uint64_t plaintext_size,
                                                    std::span<const std::uint8_t, 16> nonce_prefix);

// The content key sealed under the root key with the key binding: 48 bytes.
std::expected<std::array<std::uint8_t, 48>, ResourceErrorKind> wrap_content_key(
    const Key& root_key, const Key& content_key, std::span<const std::uint8_t, 24> key_wrap_nonce,
    std::span<const std::uint8_t> key_binding);

// Seals the chunks of one copy, in index order. Holds the content key; wipes it when destroyed.
class ChunkSealer {
 public:
  ChunkSealer(const Key& content_key, std::span<const std::uint8_t, 16> nonce_prefix, std::vector<std::uint8_t> chunk_binding);
  // Appends the sealed chunk (plaintext + 16 bytes) to `out`.
  std::expected<void, ResourceErrorKind> seal(std::uint64_t index, std::span<const std::uint8_t> plaintext,
                                              std::vector<std::uint8_t>& out) const;

 private:
  Key content_key_;
  std::array<std::uint8_t, 16> nonce_prefix_;
  std::vector<std::uint8_t> chunk_binding_;
};

// Reads the chunks of one copy from one open descriptor: the header is checked when it opens, the
// content key unwrapped at the first read and kept (wiped with the reader). Each read returns one
// authenticated chunk; the file may be read by others, renamed or deleted meanwhile.
class ResourceFileReader {
 public:
  // Steps 3–6 of the documented order (chunk size 0 → metadata_invalid first).
  static std::expected<ResourceFileReader, ResourceErrorKind> open(const std::filesystem::path& path,
                                                                   const ResourceRow& row, const Key& root_key,
                                                                   const CryptoMetadata& metadata);
  ResourceFileReader(ResourceFileReader&& other) noexcept;
  ResourceFileReader& operator=(ResourceFileReader&&) = delete;
  ResourceFileReader(const ResourceFileReader&) = delete;
  ~ResourceFileReader();

  // Plaintext of chunk `index`: chunk_missing past the last one, then steps 7–10.
  std::expected<std::vector<std::uint8_t>, ResourceErrorKind> read(std::uint64_t index);
  std::uint64_t chunk_count() const { return header_.chunk_count; }
  std::uint32_t chunk_size() const { return header_.chunk_size; }
  std::uint64_t plaintext_size() const { return header_.plaintext_size; }

 private:
  ResourceFileReader(int fd, Header header, const ResourceRow& row, const Key& root_key, const CryptoMetadata& metadata);

  int fd_;
  Header header_;
  CopyIdentity identity_;
  std::vector<std::uint8_t> chunk_binding_;
  CryptoMetadata metadata_;
  Key root_key_;
  std::optional<Key> content_key_;
};

// Plaintext of chunk `index` of the file at `path` (checks in the documented order).
std::expected<std::vector<std::uint8_t>, ResourceErrorKind> read_chunk(const std::filesystem::path& path,
                                                                       const ResourceRow& row, const Key& root_key,
                                                                       const CryptoMetadata& metadata,
                                                                       std::uint64_t index);

// Success when the file has the exact expected length and every chunk opens and the digest of
// the plaintext equals the row's sha256.
std::expected<void, ResourceErrorKind> verify_copy(const std::filesystem::path& path, const ResourceRow& row,
                                                   const Key& root_key);

}  // namespace vorameline::media_crypto
