/*
 * Writes and reads resource files, each a header followed by chunks sealed with an AEAD under a
 * per-copy content key, which is in turn sealed under the root key and bound to the copy's
 * identity. A writer calls write_header, then ChunkSealer::seal for each chunk in index order. A
 * reader goes through ResourceFileReader::open, which checks the header against the row and
 * metadata, then read, which checks the chunk against the file size, unwraps the content key once
 * and opens the chunk in place. read_chunk builds a fresh reader for each call, and verify_copy
 * drives read_chunk over every chunk while hashing the plaintext.
 */
#include "media_crypto/resource_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <utility>

#include "media_crypto/aead.h"
#include "media_crypto/segment_cipher.h"
#include "media_crypto/sha256.h"
#include "platform/file.h"

namespace vorameline::media_crypto {

namespace {

using Unexpected = std::unexpected<ResourceErrorKind>;

// Owns a descriptor; closes it on every path out of a read.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor over and stores -1, so this handle's destructor no longer closes it; open
  // uses this to pass ownership to the reader.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Exactly `buffer.size()` bytes at `offset`: end of file first → resource_incomplete.
std::expected<void, ResourceErrorKind> read_exact(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  for (std::size_t done = 0; done < buffer.size();) {
    // Each call reads at an absolute offset (offset + done), so short reads simply continue and
    // the descriptor's own position is never relied on.
    auto n = platform::read_at(fd, buffer.subspan(done), offset + done);
    if (!n) {
      // Interrupted before any byte was read: retry at the same offset.
      if (n.error() == EINTR) continue;
      return Unexpected(from_errno(n.error()));
    }
    // Zero bytes before the buffer is full means end of file, so the file is shorter than the
    // header or chunk it should hold.
    if (*n == 0) return Unexpected(ResourceErrorKind::resource_incomplete);
    done += *n;
  }
  return {};
}

std::expected<void, ResourceErrorKind> write_all(int fd, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // Unlike read_exact, this writes at the descriptor's current position, which is why
    // write_header's output lands wherever the caller has left the file.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Unexpected(from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

template <std::size_t N>
std::span<const std::uint8_t, N> fixed(const std::vector<std::uint8_t>& bytes) {
  // No size check here: callers must first make sure `bytes` holds at least N bytes, as read does
  // for the wrap nonce against kNonceBytes.
  return std::span<const std::uint8_t, N>(bytes.data(), N);
}

}  // namespace

std::expected<void, ResourceErrorKind> write_header(int fd, std::uint32_t chunk_size, std::uint64_t plaintext_size,
                                                    std::span<const std::uint8_t, 16> nonce_prefix) {
  if (chunk_size == 0) return Unexpected(ResourceErrorKind::metadata_invalid);
  // The chunk count is computed from the size and chunk size, so the header cannot carry a count
  // that disagrees with them.
  Header header{chunk_size, plaintext_size, chunk_count(plaintext_size, chunk_size), {}};
  std::copy(nonce_prefix.begin(), nonce_prefix.end(), header.nonce_prefix.begin());
  return write_all(fd, encode_header(header));
}

std::expected<std::array<std::uint8_t, 48>, ResourceErrorKind> wrap_content_key(
    const Key& root_key, const Key& content_key, std::span<const std::uint8_t, 24> key_wrap_nonce,
    std::span<const std::uint8_t> key_binding) {
  std::array<std::uint8_t, 48> wrapped{};
  // The output is the 32-byte key plus the 16-byte tag, and a sealing failure is reported as
  // resource_corrupt.
  if (!seal(root_key.bytes(), key_wrap_nonce, key_binding, content_key.bytes(), wrapped))
    return Unexpected(ResourceErrorKind::resource_corrupt);
  return wrapped;
}

ChunkSealer::ChunkSealer(const Key& content_key, std::span<const std::uint8_t, 16> nonce_prefix,
                         std::vector<std::uint8_t> chunk_binding)
    : content_key_(content_key), chunk_binding_(std::move(chunk_binding)) {
  std::copy(nonce_prefix.begin(), nonce_prefix.end(), nonce_prefix_.begin());
}

std::expected<void, ResourceErrorKind> ChunkSealer::seal(std::uint64_t index, std::span<const std::uint8_t> plaintext,
                                                         std::vector<std::uint8_t>& out) const {
  std::size_t start = out.size();
  // Grows `out` in place so the sealed bytes follow whatever is already there, e.g. the header and
  // the earlier chunks.
  out.resize(start + plaintext.size() + kTagBytes);
  // Both the nonce and the associated data depend on the index, so a chunk moved to another
  // position, or taken from a copy with another binding, fails to open.
  if (!media_crypto::seal(content_key_.bytes(), segment_nonce(nonce_prefix_, index),
                          segment_associated_data(chunk_binding_, index), plaintext,
                          std::span<std::uint8_t>(out).subspan(start))) {
    // Restores the previous length, so a failed seal leaves no partial ciphertext behind.
    out.resize(start);
    return Unexpected(ResourceErrorKind::resource_corrupt);
  }
  return {};
}

std::expected<ResourceFileReader, ResourceErrorKind> ResourceFileReader::open(const std::filesystem::path& path,
                                                                             const ResourceRow& row, const Key& root_key,
                                                                             const CryptoMetadata& metadata) {
  const std::uint32_t chunk_size = metadata.chunk_size;
  // Checked before the file is touched, because a zero chunk size would make every later
  // computation meaningless.
  if (chunk_size == 0) return Unexpected(ResourceErrorKind::metadata_invalid);
#ifdef _WIN32
  // Opened with full sharing: it never stops another process from writing, renaming or deleting.
  auto opened = platform::File::open_read(path);
  if (!opened)
    return Unexpected(opened.error() == ENOENT ? ResourceErrorKind::resource_missing : from_errno(opened.error()));
  FileHandle file(opened->release());
#else
  // A plain read-only descriptor: on Linux it never stops another process from writing,
  // renaming or deleting the file. O_NONBLOCK only matters if a FIFO stands in its place.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0)
    return Unexpected(errno == ENOENT ? ResourceErrorKind::resource_missing : from_errno(errno));
#endif

  std::array<std::uint8_t, kHeaderBytes> header_bytes{};
  // A file shorter than the header stops here as resource_incomplete.
  if (auto read = read_exact(file.get(), header_bytes, 0); !read) return Unexpected(read.error());
  auto header = decode_header(header_bytes);
  if (!header) return Unexpected(ResourceErrorKind::resource_corrupt);
  // The header must agree with the row and the metadata, not just with itself, so a header copied
  // from another resource or an edited plaintext size is treated as corrupt.
  if (header->chunk_count != media_crypto::chunk_count(row.byte_size, chunk_size) || header->chunk_size != chunk_size ||
      header->plaintext_size != row.byte_size)
    return Unexpected(ResourceErrorKind::resource_corrupt);
  // release hands the descriptor to the reader; if any earlier return is taken, FileHandle closes
  // it.
  return ResourceFileReader(file.release(), *header, row, root_key, metadata);
}

ResourceFileReader::ResourceFileReader(int fd, Header header, const ResourceRow& row, const Key& root_key,
                                       const CryptoMetadata& metadata)
    : fd_(fd),
      header_(header),
      identity_(row.identity()),
      chunk_binding_(binding(kChunkLabel, identity_)),
      metadata_(metadata),
      root_key_(root_key) {}

ResourceFileReader::ResourceFileReader(ResourceFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      header_(other.header_),
      identity_(std::move(other.identity_)),
      chunk_binding_(std::move(other.chunk_binding_)),
      metadata_(std::move(other.metadata_)),
      root_key_(other.root_key_),
      content_key_(std::move(other.content_key_)) {}

ResourceFileReader::~ResourceFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::vector<std::uint8_t>, ResourceErrorKind> ResourceFileReader::read(std::uint64_t index) {
  const std::uint32_t chunk_size = header_.chunk_size;
  // An index past the last chunk is refused before any arithmetic or I/O.
  if (index >= header_.chunk_count) return Unexpected(ResourceErrorKind::chunk_missing);
  auto offset = chunk_offset(chunk_size, index);
  if (!offset) return Unexpected(ResourceErrorKind::metadata_invalid);
  // The last chunk may be shorter than chunk_size; this length already includes the tag.
  const std::uint64_t sealed_length = sealed_chunk_length(header_.plaintext_size, chunk_size, index);
  // A file too short for the chunk ends the read before a buffer of up to 4 GiB is allocated.
  auto size = platform::descriptor_size(fd_);
  if (!size) return Unexpected(from_errno(size.error()));
  std::uint64_t end = 0;
  // A chunk ending past the file, or an end that overflows 64 bits, is incomplete.
  if (__builtin_add_overflow(*offset, sealed_length, &end) || *size < end)
    return Unexpected(ResourceErrorKind::resource_incomplete);
  std::vector<std::uint8_t> chunk(sealed_length);
  if (auto read = read_exact(fd_, chunk, *offset); !read) return Unexpected(read.error());

  // The key is unwrapped on the first read only; later reads on the same reader reuse
  // content_key_.
  if (!content_key_) {
    auto wrap_nonce = from_hex(metadata_.key_wrap_nonce);
    // The nonce length is checked before fixed<kNonceBytes> views it, since that view reads
    // exactly kNonceBytes bytes.
    if (!wrap_nonce || wrap_nonce->size() != kNonceBytes) return Unexpected(ResourceErrorKind::metadata_invalid);
    auto wrapped = from_hex(metadata_.wrapped_key);
    if (!wrapped) return Unexpected(ResourceErrorKind::metadata_invalid);
    Key content_key;
    // Anything but 48 bytes cannot open to a 32-byte key.
    if (wrapped->size() != kKeyBytes + kTagBytes ||
        !media_crypto::open(root_key_.bytes(), fixed<kNonceBytes>(*wrap_nonce), binding(kKeyLabel, identity_),
                            *wrapped, content_key.bytes()))
      return Unexpected(ResourceErrorKind::resource_corrupt);
    content_key_ = content_key;
  }

  // Opened in place: on failure `open` has already zeroed the buffer.
  std::span<std::uint8_t> plaintext(chunk.data(), chunk.size() - kTagBytes);
  if (!media_crypto::open(content_key_->bytes(), segment_nonce(header_.nonce_prefix, index),
                          segment_associated_data(chunk_binding_, index), chunk, plaintext))
    return Unexpected(ResourceErrorKind::resource_corrupt);
  // Drops the tag bytes, so the same vector is returned as the plaintext.
  chunk.resize(plaintext.size());
  return chunk;
}

std::expected<std::vector<std::uint8_t>, ResourceErrorKind> read_chunk(const std::filesystem::path& path,
                                                                       const ResourceRow& row, const Key& root_key,
                                                                       const CryptoMetadata& metadata,
                                                                       std::uint64_t index) {
  if (metadata.chunk_size == 0) return Unexpected(ResourceErrorKind::metadata_invalid);
  // An index past the end is refused before the file is even opened.
  if (index >= chunk_count(row.byte_size, metadata.chunk_size)) return Unexpected(ResourceErrorKind::chunk_missing);
  // A new reader is opened for each call, so the header is re-read and the content key unwrapped
  // every time.
  auto reader = ResourceFileReader::open(path, row, root_key, metadata);
  if (!reader) return Unexpected(reader.error());
  return reader->read(index);
}

std::expected<void, ResourceErrorKind> verify_copy(const std::filesystem::path& path, const ResourceRow& row,
                                                   const Key& root_key) {
  // lstat: a link standing where the file should be is refused, not followed.
  auto info = platform::entry_info(path);
  if (!info) return Unexpected(from_errno(info.error()));
  // A missing entry is reported as missing, while a link, directory or other non-regular entry is
  // reported as corrupt.
  if (info->type == platform::EntryType::missing) return Unexpected(ResourceErrorKind::resource_missing);
  if (info->type != platform::EntryType::regular) return Unexpected(ResourceErrorKind::resource_corrupt);

  auto metadata = decode_crypto_metadata(row.crypto_metadata_json);
  if (!metadata || metadata->chunk_size == 0) return Unexpected(ResourceErrorKind::metadata_invalid);
  auto expected_length = expected_file_length(row.byte_size, metadata->chunk_size);
  if (!expected_length) return Unexpected(ResourceErrorKind::metadata_invalid);
  const auto actual_length = info->size;
  // A short file may be an unfinished write (incomplete); a long one has bytes that belong to no
  // chunk (corrupt).
  if (actual_length < *expected_length) return Unexpected(ResourceErrorKind::resource_incomplete);
  if (actual_length > *expected_length) return Unexpected(ResourceErrorKind::resource_corrupt);

  Sha256 digest;
  const std::uint64_t count = chunk_count(row.byte_size, metadata->chunk_size);
  // Chunk i is hashed on a second core while chunk i + 1 is read and decrypted.
  std::future<bool> hashing;
  std::vector<std::uint8_t> hashed;
  // Waits for the previous hash task and reports its result; true when no task has been started
  // yet.
  auto hashed_ok = [&] { return !hashing.valid() || hashing.get(); };
  for (std::uint64_t i = 0; i < count; ++i) {
    auto chunk = read_chunk(path, row, root_key, *metadata, i);
    if (!hashed_ok()) return Unexpected(ResourceErrorKind::storage_unavailable);
    // A read error is returned only after the pending task has finished, so no task outlives the
    // locals it refers to.
    if (!chunk) return Unexpected(chunk.error());
    hashed = std::move(*chunk);
    hashing = std::async(std::launch::async, [&digest, &hashed] { return digest.update(hashed); });
  }
  // The last chunk's hash task must finish before finish() reads the digest.
  if (!hashed_ok()) return Unexpected(ResourceErrorKind::storage_unavailable);
  auto sum = digest.finish();
  if (!sum) return Unexpected(ResourceErrorKind::storage_unavailable);
  // The digest covers the plaintext of chunks 0 to count − 1 in order, compared as hex text with
  // the row's sha256.
  if (to_hex(*sum) != row.sha256) return Unexpected(ResourceErrorKind::resource_corrupt);
  return {};
}

}  // namespace vorameline::media_crypto
