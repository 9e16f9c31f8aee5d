#pragma once
// Byte ranges of a stored copy, as a media player asks for them ("Range: bytes=a-b", "a-", "-n"),
// and the plaintext of one range read chunk by chunk: only the chunks the range covers are
// decrypted, one at a time, and the plaintext of each is wiped once it has been handed on.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media_crypto/resource_error.h"

namespace vorameline::resource_store {

// `length` bytes from `first`; an empty range has length 0.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;

  bool operator==(const ByteRange&) const = default;
};

enum class RangeStatus {
  whole,          // 200: no Range header, or one that is ignored (another unit, several ranges, bad syntax)
  partial,        // 206 with Content-Range "bytes first-last/total"
  unsatisfiable,  // 416 with Content-Range "bytes */total"
};

struct RangeAnswer {
  RangeStatus status = RangeStatus::whole;
  ByteRange range;  // what the body holds: the whole copy, the part asked for, or nothing

  bool operator==(const RangeAnswer&) const = default;
};

// What a Range header asks of a copy of `total` bytes. A last position past the end is cut to
// the end; a first position at or past the end, or a suffix of 0 bytes, cannot be satisfied.
RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t total);

// "bytes first-last/total" for a partial answer, "bytes */total" for an unsatisfiable one.
std::string content_range(const RangeAnswer& answer, std::uint64_t total);

// The plaintext bytes [begin, end) of chunk `index` that a range needs.
struct ChunkSlice {
  std::uint64_t index = 0;
  std::uint32_t begin = 0, end = 0;

  bool operator==(const ChunkSlice&) const = default;
};

// The chunks a non-empty range covers, in order; none for an empty range (chunk_size > 0).
std::vector<ChunkSlice> chunk_slices(ByteRange range, std::uint32_t chunk_size);

// Yields the plaintext of a range, one chunk's slice at a time, from a source of authenticated
// chunks. A chunk that fails (damaged, missing) ends the reading with its kind: never a byte
// that did not authenticate, never a guess.
class RangeReader {
 public:
  using ChunkSource = std::function<std::expected<std::vector<std::uint8_t>, media_crypto::ResourceErrorKind>(std::uint64_t)>;

  RangeReader(ChunkSource source, ByteRange range, std::uint32_t chunk_size);
  RangeReader(RangeReader&&) = default;
  ~RangeReader();

  // The next piece; an empty span once the range is done. The span stays valid until the next call.
  std::expected<std::span<const std::uint8_t>, media_crypto::ResourceErrorKind> next();
  bool done() const { return next_slice_ == slices_.size(); }

 private:
  void wipe();

  ChunkSource source_;
  std::vector<ChunkSlice> slices_;
  std::size_t next_slice_ = 0;
  std::vector<std::uint8_t> plaintext_;  // the current chunk
};

}  // namespace vorameline::resource_store
