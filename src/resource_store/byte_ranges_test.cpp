/*
 * Checks range handling at three levels. A table of Range headers and copy sizes is run against
 * resolve_range and content_range, and a table of ranges against chunk_slices with 100-byte
 * chunks. RangeReader is driven by FakeCopy, whose source makes byte i of the copy equal i and
 * records how often each chunk is read. drain pulls pieces until an empty span or an error, as a
 * consumer of next() would.
 */
#include "resource_store/byte_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vorameline::resource_store;
using vorameline::media_crypto::ResourceErrorKind;

namespace {

constexpr std::uint64_t kTotal = 1000;

struct RangeCase {
  const char* header;  // nullptr: no Range header
  std::uint64_t total;
  RangeAnswer answer;
  const char* content_range;  // "" for a whole answer
};

RangeAnswer whole(std::uint64_t total) { return {RangeStatus::whole, {0, total}}; }
RangeAnswer partial(std::uint64_t first, std::uint64_t length) { return {RangeStatus::partial, {first, length}}; }
const RangeAnswer kUnsatisfiable{RangeStatus::unsatisfiable, {0, 0}};

}  // namespace

TEST(ByteRanges, ResolvesWhatAPlayerAsks) {
  // Each row gives the header, the copy size, the expected answer and the Content-Range text,
  // which the loop compares only for answers that are not whole.
  const RangeCase cases[] = {
      {nullptr, kTotal, whole(kTotal), ""},
      {"bytes=0-", kTotal, partial(0, 1000), "bytes 0-999/1000"},
      {"bytes=0-0", kTotal, partial(0, 1), "bytes 0-0/1000"},
      {"bytes=500-", kTotal, partial(500, 500), "bytes 500-999/1000"},
      {"bytes=10-19", kTotal, partial(10, 10), "bytes 10-19/1000"},
      {"BYTES = 10-19 ", kTotal, partial(10, 10), "bytes 10-19/1000"},
      {"bytes=990-5000", kTotal, partial(990, 10), "bytes 990-999/1000"},  // the end cut to the copy
      {"bytes=999-999", kTotal, partial(999, 1), "bytes 999-999/1000"},
      {"bytes=0-99999999999999999999999", kTotal, partial(0, 1000), "bytes 0-999/1000"},
      {"bytes=-100", kTotal, partial(900, 100), "bytes 900-999/1000"},
      {"bytes=-5000", kTotal, partial(0, 1000), "bytes 0-999/1000"},
      {"bytes=1000-", kTotal, kUnsatisfiable, "bytes */1000"},
      {"bytes=1000-2000", kTotal, kUnsatisfiable, "bytes */1000"},
      {"bytes=99999999999999999999999-", kTotal, kUnsatisfiable, "bytes */1000"},
      {"bytes=-0", kTotal, kUnsatisfiable, "bytes */1000"},
      // The empty copy: nothing can be asked of it, but the whole of it is an empty answer.
      {nullptr, 0, whole(0), ""},
      {"bytes=0-", 0, kUnsatisfiable, "bytes */0"},
      {"bytes=-1", 0, kUnsatisfiable, "bytes */0"},
      // Ignored, so answered whole: another unit, several ranges, bad syntax, last before first.
      {"items=0-1", kTotal, whole(kTotal), ""},
      {"bytes=0-1,5-6", kTotal, whole(kTotal), ""},
      {"bytes=a-b", kTotal, whole(kTotal), ""},
      {"bytes=5", kTotal, whole(kTotal), ""},
      {"bytes=-", kTotal, whole(kTotal), ""},
      {"bytes=20-10", kTotal, whole(kTotal), ""},
      {"bytes=+1-2", kTotal, whole(kTotal), ""},
      {"", kTotal, whole(kTotal), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "(none)");
    // A null header becomes an absent optional, which differs from the empty header of the last
    // row.
    auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
    RangeAnswer answer = resolve_range(header, c.total);
    EXPECT_EQ(answer, c.answer);
    if (answer.status != RangeStatus::whole) {
      EXPECT_EQ(content_range(answer, c.total), c.content_range);
    }
  }
}

TEST(ByteRanges, PlansOnlyTheChunksARangeCovers) {
  constexpr std::uint32_t size = 100;
  struct Case {
    ByteRange range;
    std::vector<ChunkSlice> slices;
  };
  // Expected slices are {chunk index, begin, end}; {1000, 37} lands wholly in chunk 10, bytes 0 to
  // 37.
  const Case cases[] = {
      {{0, 0}, {}},
      {{0, 100}, {{0, 0, 100}}},
      {{99, 1}, {{0, 99, 100}}},                 // the last byte of chunk 0
      {{100, 1}, {{1, 0, 1}}},                   // the first byte of chunk 1
      {{99, 2}, {{0, 99, 100}, {1, 0, 1}}},      // across the boundary
      {{150, 300}, {{1, 50, 100}, {2, 0, 100}, {3, 0, 100}, {4, 0, 50}}},
      {{1000, 37}, {{10, 0, 37}}},               // a short last chunk
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.first) + "+" + std::to_string(c.range.length));
    EXPECT_EQ(chunk_slices(c.range, size), c.slices);
  }
}

namespace {
// Chunks of 10 bytes whose byte i of the copy is i; chunk indexes in `damaged` fail to open.
struct FakeCopy {
  std::uint64_t size;
  std::vector<std::uint64_t> damaged;
  // Owned by the test, so reads can still be checked after the reader is done.
  std::map<std::uint64_t, int>* reads;

  RangeReader::ChunkSource source() const {
    // The lambda captures the FakeCopy by pointer, so the copy must outlive every reader built
    // from it.
    return [this](std::uint64_t index) -> std::expected<std::vector<std::uint8_t>, ResourceErrorKind> {
      ++(*reads)[index];
      if (std::ranges::find(damaged, index) != damaged.end()) return std::unexpected(ResourceErrorKind::resource_corrupt);
      std::vector<std::uint8_t> chunk;
      // Chunk index holds bytes index * 10 onward, cut at the copy's size; with size 95, chunk 9
      // has only 5 bytes.
      for (std::uint64_t at = index * 10; at < std::min(size, index * 10 + 10); ++at) chunk.push_back(static_cast<std::uint8_t>(at));
      return chunk;
    };
  }
};

std::expected<std::vector<std::uint8_t>, ResourceErrorKind> drain(RangeReader& reader) {
  std::vector<std::uint8_t> out;
  for (;;) {
    auto piece = reader.next();
    if (!piece) return std::unexpected(piece.error());
    // An empty piece is the end signal; no slice has end equal to begin, so a good range never
    // yields one earlier.
    if (piece->empty()) return out;
    out.insert(out.end(), piece->begin(), piece->end());
  }
}
}  // namespace

TEST(ByteRanges, ReaderYieldsExactlyTheRangeReadingEachCoveredChunkOnce) {
  std::map<std::uint64_t, int> reads;
  FakeCopy copy{95, {}, &reads};
  // Range {17, 60} is bytes 17 to 76, which lie in chunks 1 to 7 of 10 bytes each.
  RangeReader reader(copy.source(), {17, 60}, 10);
  auto bytes = drain(reader);
  ASSERT_TRUE(bytes.has_value());
  std::vector<std::uint8_t> expected;
  for (int at = 17; at < 77; ++at) expected.push_back(static_cast<std::uint8_t>(at));
  EXPECT_EQ(*bytes, expected);
  EXPECT_EQ(reads, (std::map<std::uint64_t, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
  EXPECT_TRUE(reader.done());
}

TEST(ByteRanges, ADamagedChunkEndsTheReadingAfterTheGoodOnes) {
  std::map<std::uint64_t, int> reads;
  FakeCopy copy{95, {3}, &reads};
  // Bytes 15 to 44 span chunks 1 to 4; chunk 1 gives only bytes 15 to 19, the 5 checked below.
  RangeReader reader(copy.source(), {15, 30}, 10);
  auto first = reader.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), 5u);
  ASSERT_TRUE(reader.next().has_value());
  // Chunk 3 is damaged, so the third call fails.
  auto damaged = reader.next();
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error(), ResourceErrorKind::resource_corrupt);
  EXPECT_TRUE(reader.done()) << "nothing after the damage, not even chunk 4";
  EXPECT_EQ(reads.count(4), 0u);

  // A chunk shorter than the range needs is damage too, not a short answer.
  RangeReader past_end(copy.source(), {90, 10}, 10);
  auto short_chunk = past_end.next();
  ASSERT_FALSE(short_chunk.has_value());
  EXPECT_EQ(short_chunk.error(), ResourceErrorKind::resource_corrupt);
}
