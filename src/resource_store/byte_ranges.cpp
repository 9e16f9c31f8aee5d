/*
 * Answers an HTTP byte-range request against a copy of known size and splits the answered range
 * into per-chunk slices. resolve_range turns a Range header into a whole, partial or unsatisfiable
 * answer, and content_range renders that answer. chunk_slices maps the range onto fixed-size
 * chunks, and RangeReader walks those slices, asking its source for one chunk at a time and wiping
 * each chunk's plaintext before the next is fetched or when the reader is destroyed.
 */
#include "resource_store/byte_ranges.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <limits>

namespace vorameline::resource_store {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::string_view trimmed(std::string_view text) {
  auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  // The end is searched over the whole text, so " 10-19 " becomes "10-19"; text made only of
  // blanks gives an empty view.
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Decimal digits only; a value past 64 bits saturates (it lies past the end of any copy).
std::optional<std::uint64_t> position(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Once value exceeds (kMax - digit) / 10, multiplying by ten and adding the digit would wrap,
    // so it sticks at kMax and later digits keep it there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

bool is_bytes_unit(std::string_view unit) {
  // Only ASCII capitals of the header are lowered before comparing, so "BYTES" matches while
  // "byte" or "bytess" fail on length.
  return unit.size() == 5 && std::equal(unit.begin(), unit.end(), "bytes", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

}  // namespace

RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t total) {
  const RangeAnswer whole{RangeStatus::whole, {0, total}};
  const RangeAnswer unsatisfiable{RangeStatus::unsatisfiable, {0, 0}};
  if (!header) return whole;
  std::string_view text = trimmed(*header);
  auto equals = text.find('=');
  if (equals == std::string_view::npos || !is_bytes_unit(trimmed(text.substr(0, equals)))) return whole;
  std::string_view spec = trimmed(text.substr(equals + 1));
  auto dash = spec.find('-');
  // Several ranges at once are answered with the whole copy, as a server may.
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return whole;
  std::string_view first_text = spec.substr(0, dash), last_text = spec.substr(dash + 1);

  if (first_text.empty()) {  // "-n": the last n bytes
    auto suffix = position(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || total == 0) return unsatisfiable;
    // "-5000" of a 1000-byte copy is cut to all 1000 bytes starting at 0; "-100" starts at 900.
    std::uint64_t length = std::min(*suffix, total);
    return {RangeStatus::partial, {total - length, length}};
  }
  auto first = position(first_text);
  if (!first) return whole;
  // An open end "a-" is read as the largest position, which the cut below brings to total - 1.
  std::optional<std::uint64_t> last = last_text.empty() ? std::optional<std::uint64_t>(kMax) : position(last_text);
  if (!last || *last < *first) return whole;
  // Checked before the cut, so total - 1 is never taken for an empty copy.
  if (*first >= total) return unsatisfiable;
  // "990-5000" of 1000 bytes gives first 990 and length 999 - 990 + 1 = 10.
  return {RangeStatus::partial, {*first, std::min(*last, total - 1) - *first + 1}};
}

std::string content_range(const RangeAnswer& answer, std::uint64_t total) {
  if (answer.status == RangeStatus::unsatisfiable) return "bytes */" + std::to_string(total);
  return "bytes " + std::to_string(answer.range.first) + "-" +
         std::to_string(answer.range.first + answer.range.length - 1) + "/" + std::to_string(total);
}

std::vector<ChunkSlice> chunk_slices(ByteRange range, std::uint32_t chunk_size) {
  std::vector<ChunkSlice> slices;
  // A zero chunk size would divide by zero below.
  if (range.length == 0 || chunk_size == 0) return slices;
  const std::uint64_t last = range.first + range.length - 1;
  const std::uint64_t first_chunk = range.first / chunk_size, last_chunk = last / chunk_size;
  slices.reserve(last_chunk - first_chunk + 1);
  for (std::uint64_t index = first_chunk; index <= last_chunk; ++index) {
    auto begin = static_cast<std::uint32_t>(index == first_chunk ? range.first % chunk_size : 0);
    // Only the first and last chunk can be partial: {150, 300} with chunk size 100 covers bytes
    // 150 to 449, giving chunk 1 from 50, chunks 2 and 3 whole, and chunk 4 up to 449 % 100 + 1 =
    // 50.
    auto end = static_cast<std::uint32_t>(index == last_chunk ? last % chunk_size + 1 : chunk_size);
    slices.push_back({index, begin, end});
  }
  return slices;
}

RangeReader::RangeReader(ChunkSource source, ByteRange range, std::uint32_t chunk_size)
    : source_(std::move(source)), slices_(chunk_slices(range, chunk_size)) {}

RangeReader::~RangeReader() { wipe(); }

void RangeReader::wipe() {
  if (!plaintext_.empty()) OPENSSL_cleanse(plaintext_.data(), plaintext_.size());
  plaintext_.clear();
}

std::expected<std::span<const std::uint8_t>, media_crypto::ResourceErrorKind> RangeReader::next() {
  // Wiping first clears the bytes the previous span pointed into, which is why a span stays valid
  // only until the next call.
  wipe();
  if (done()) return std::span<const std::uint8_t>();
  const ChunkSlice slice = slices_[next_slice_];
  auto chunk = source_(slice.index);
  if (!chunk) {
    next_slice_ = slices_.size();  // nothing more comes out of a range that failed
    return std::unexpected(chunk.error());
  }
  plaintext_ = std::move(*chunk);
  if (plaintext_.size() < slice.end) {  // a chunk shorter than the copy's size says it is
    next_slice_ = slices_.size();
    wipe();
    return std::unexpected(media_crypto::ResourceErrorKind::resource_corrupt);
  }
  ++next_slice_;
  return std::span<const std::uint8_t>(plaintext_).subspan(slice.begin, slice.end - slice.begin);
}

}  // namespace vorameline::resource_store
