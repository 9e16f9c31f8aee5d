/*
 * Tests the encrypted resource file end to end. Each case builds a sealed copy with `make_copy`,
 * writes it to a temporary directory, and then reads its chunks back with `read_chunk` or checks
 * the whole file with `verify_copy`. Some cases write the file the way an import does:
 * `write_header` first, then the sealed chunks. Others write raw, altered images. The cases check
 * which error kind each read or verification returns for bad input: altered rows, keys, metadata
 * or bytes, cut or extended files, and things that are not regular files. They also check which
 * check wins when several things are wrong at once.
 */
#include "media_crypto/resource_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <set>

#include "media_crypto/resource_copy_for_tests.h"

namespace fs = std::filesystem;
using namespace vorameline::media_crypto;
using namespace vorameline::media_crypto::testing;
using Kind = ResourceErrorKind;
using Bytes = std::vector<std::uint8_t>;

namespace vorameline::media_crypto {
// Failures print as their messages (found by argument-dependent lookup).
void PrintTo(ResourceErrorKind kind, std::ostream* os) { *os << message(kind); }
// Prints a successful result as "success" and a failure as its message, so a failed EXPECT_EQ on
// `verify` shows readable text instead of raw bytes.
void PrintTo(const std::expected<void, ResourceErrorKind>& result, std::ostream* os) {
  *os << (result ? std::string("success") : message(result.error()));
}
}  // namespace vorameline::media_crypto

namespace {

// With 16-byte chunks a chunk takes 16 + 16 = 32 bytes on disk, and the offsets used below follow
// from that: chunk 1 starts at 44 + 32 = 76.
constexpr std::uint32_t kChunk = 16;  // small chunks keep every case a few bytes long

class ResourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
  }

  // The second argument to `sample_plaintext` comes from the length of the resource name, so
  // "res-1" and "res-2" both pass 5.
  Copy copy_of(std::size_t size, const std::string& resource = "res-1", std::uint32_t chunk = kChunk) {
    return make_copy(sample_identity(resource), sample_plaintext(size, static_cast<std::uint8_t>(resource.size())),
                     chunk, material_);
  }

  // Writes a copy the way an import does: the header through write_header, then the sealed
  // chunks appended behind it.
  fs::path store(const Copy& copy, const std::string& name = "copy.pres") {
    // The file is created with mode 0600 and truncated, so storing twice under one name replaces
    // the earlier copy.
    fs::path path = dir_ / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    // The header comes from `write_header`, not from `copy.image`. A later byte comparison with
    // the image therefore checks that `write_header` writes the same header the copy was built
    // with.
    EXPECT_TRUE(write_header(fd, copy.chunk_size, copy.plaintext.size(), material_.nonce_prefix).has_value());
    // Only the bytes after the 44-byte header are copied from the image; a zero-byte copy writes
    // nothing here.
    EXPECT_EQ(::write(fd, copy.image.data() + kHeaderBytes, copy.image.size() - kHeaderBytes),
              static_cast<ssize_t>(copy.image.size() - kHeaderBytes));
    ::close(fd);
    return path;
  }
  // Writes any byte image exactly as given, with no header written by the library, so tests can
  // store altered, cut or lengthened files.
  fs::path put(const Bytes& image, const std::string& name = "copy.pres") {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return path;
  }

  std::expected<Bytes, Kind> read(const fs::path& path, const Copy& copy, std::uint64_t index) {
    // The metadata is passed on its own, apart from the row, so tests can change one without the
    // other.
    return read_chunk(path, copy.row, material_.root_key, copy.metadata, index);
  }
  std::expected<void, Kind> verify(const fs::path& path, const Copy& copy) {
    return verify_copy(path, copy.row, material_.root_key);
  }
  // Every chunk of the copy read back from `path`: either its plaintext or the kind given.
  void expect_every_chunk(const fs::path& path, const Copy& copy, std::optional<Kind> failure) {
    // On an expected failure, ASSERT_FALSE stops the loop at the first chunk that reads anyway, so
    // the `error()` call after it only runs on a failed result.
    for (std::uint64_t i = 0; i < copy.count(); ++i) {
      auto chunk = read(path, copy, i);
      if (failure) {
        ASSERT_FALSE(chunk.has_value()) << "chunk " << i;
        EXPECT_EQ(chunk.error(), *failure) << "chunk " << i;
      } else {
        ASSERT_TRUE(chunk.has_value()) << "chunk " << i << ": " << message(chunk.error());
        EXPECT_EQ(*chunk, copy.chunk_plaintext(i)) << "chunk " << i;
      }
    }
  }

  // `temp_` is declared before `dir_`, so it is built first; `dir_` reads `temp_.path()` while it
  // is being initialized and depends on that order.
  vorameline::testing::TempDir temp_;
  fs::path dir_ = temp_.path();
  // The 1 picks this fixture's key material; `CopyMaterial(2)` gives another root key in a later
  // test.
  CopyMaterial material_{1};
};

// Success and failure are both wrapped as `std::expected` values so EXPECT_EQ can compare them
// directly and print them through PrintTo.
std::expected<void, Kind> ok() { return {}; }
template <typename T>
std::optional<Kind> failure(const std::expected<T, Kind>& result) {
  return result ? std::nullopt : std::optional<Kind>(result.error());
}
Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::expected<void, Kind> fails(Kind kind) { return std::unexpected(kind); }

}  // namespace

// Four plaintext sizes: empty, an exact multiple of 16, one byte over, and a short last chunk.
// Each must store to the predicted length, match the image byte for byte, read back chunk by chunk
// and verify.
TEST_F(ResourceFileTest, CopiesOfEveryShapeReadBackChunkByChunkAndVerify) {
  struct Case {
    std::size_t size;
    std::uint64_t count, file_length;
  };
  // The last case is 40 bytes: two full chunks and 8 bytes left over, so 44 + 2 × 32 + (8 + 16) =
  // 132 bytes on disk.
  const Case cases[] = {
      {0, 0, 44},                  // the header alone
      {48, 3, 44 + 3 * (16 + 16)}, // an exact multiple: every chunk full
      {17, 2, 44 + 32 + 17},       // one byte over: the second chunk is 17 bytes on disk
      {40, 3, 44 + 2 * 32 + 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    Copy copy = copy_of(c.size);
    fs::path path = store(copy);
    EXPECT_EQ(fs::file_size(path), c.file_length);
    EXPECT_EQ(file_bytes(path), copy.image) << "write_header wrote another header than the format's";
    ASSERT_EQ(copy.count(), c.count);
    expect_every_chunk(path, copy, std::nullopt);
    // Asking for the index equal to the count, one past the last chunk, gives chunk_missing and no
    // read error.
    EXPECT_EQ(failure(read(path, copy, c.count)), Kind::chunk_missing);
    EXPECT_EQ(verify(path, copy), ok());
  }
  EXPECT_EQ(copy_of(0).row.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Chunk 1 of a 17-byte copy holds the one leftover byte: 17 sealed bytes minus the 16-byte tag.
  EXPECT_EQ(read(store(copy_of(17)), copy_of(17), 1)->size(), 1u);
}

// One descriptor on /dev/full covers two cases. Chunk size 0 must be refused as metadata_invalid
// before any write; a header with chunk size 16 then runs into the full device.
TEST_F(ResourceFileTest, WritingAHeaderRefusesChunkSizeZeroAndMapsAFullDisk) {
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(write_header(full, 0, 10, material_.nonce_prefix), fails(Kind::metadata_invalid));
  EXPECT_EQ(write_header(full, 16, 10, material_.nonce_prefix), fails(Kind::storage_full));
  ::close(full);
  int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Writing to a descriptor opened read-only fails with an error that is not a space error, which
  // maps to storage_unavailable.
  EXPECT_EQ(write_header(read_only, 16, 10, material_.nonce_prefix), fails(Kind::storage_unavailable));
  ::close(read_only);
}

// The wrapped key opens only for the identity it was sealed for, so any one changed field of
// the row makes every chunk unreadable.
TEST_F(ResourceFileTest, ChangingAnyBindingFieldOfTheRowMakesEveryChunkCorrupt) {
  // The opaque name and wrapped-key edits swap the first character between 'a' and 'b', or between
  // '0' and '1', so the value changes whatever it was.
  const std::pair<const char*, std::function<void(ResourceRow&)>> changes[] = {
      {"account id", [](ResourceRow& r) { r.account_id = "acc-8"; }},
      {"resource id", [](ResourceRow& r) { r.resource_id = "res-2"; }},
      {"opaque file name", [](ResourceRow& r) { r.opaque_path[0] = r.opaque_path[0] == 'a' ? 'b' : 'a'; }},
      {"version", [](ResourceRow& r) { r.local_version = "4"; }},
  };
  Copy genuine = copy_of(40);
  fs::path path = store(genuine);
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Each change starts from a fresh copy of the genuine row, so only one field differs per case.
    // The file on disk stays the same.
    Copy changed = genuine;
    change(changed.row);
    expect_every_chunk(path, changed, Kind::resource_corrupt);
    EXPECT_EQ(verify(path, changed), fails(Kind::resource_corrupt));
  }
}

TEST_F(ResourceFileTest, AnotherRootKeyOrAnotherWrappedKeyIsCorrupt) {
  Copy copy = copy_of(40);
  fs::path path = store(copy);
  EXPECT_EQ(failure(read_chunk(path, copy.row, CopyMaterial(2).root_key, copy.metadata, 0)), Kind::resource_corrupt);

  Copy altered = copy;
  // The wrapped key is hex text; flipping one digit changes one byte of the sealed key.
  altered.metadata.wrapped_key[0] = altered.metadata.wrapped_key[0] == '0' ? '1' : '0';
  EXPECT_EQ(failure(read(path, altered, 0)), Kind::resource_corrupt);
  // A wrapped key one byte short is still reported as resource_corrupt, not metadata_invalid.
  altered.metadata.wrapped_key = copy.metadata.wrapped_key.substr(0, 94);  // 47 bytes
  EXPECT_EQ(failure(read(path, altered, 0)), Kind::resource_corrupt);
}

// One change to the bytes on disk; which chunks still open says whether the change was caught
// where it lies.
TEST_F(ResourceFileTest, AlteredBytesOnDiskAreCaughtWhereTheyLie) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> alter;
    bool chunk0_still_reads;
  };
  // Chunk 1 of a 40-byte copy spans bytes 76 to 107: 16 ciphertext bytes, then the 16-byte tag. So
  // +3 hits ciphertext and +31 hits the last tag byte.
  const std::size_t chunk1 = kHeaderBytes + 32;
  // The header offsets follow the header layout: 8 is the low byte of the chunk size, 12 and 20
  // the low bytes of the plaintext size and chunk count, and 43 the last byte of the nonce prefix.
  const Case cases[] = {
      {"a ciphertext bit of chunk 1", [&](Bytes& b) { b[chunk1 + 3] ^= 0x01; }, true},
      {"a tag bit of chunk 1", [&](Bytes& b) { b[chunk1 + 31] ^= 0x80; }, true},
      {"the magic", [](Bytes& b) { b[0] = 'X'; }, false},
      {"the header's chunk size", [](Bytes& b) { b[8] = 32; }, false},
      {"the header's plaintext size", [](Bytes& b) { b[12] ^= 1; }, false},
      {"the header's chunk count", [](Bytes& b) { b[20] ^= 1; }, false},
      {"the header's nonce prefix", [](Bytes& b) { b[43] ^= 1; }, false},
  };
  Copy copy = copy_of(40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes its own copy of the image, so only one change is on disk at a time.
    Bytes image = copy.image;
    c.alter(image);
    fs::path path = put(image);
    EXPECT_EQ(failure(read(path, copy, 1)), Kind::resource_corrupt);
    // A change inside chunk 1 leaves chunk 0 readable; any header change must make chunk 0 fail
    // too.
    EXPECT_EQ(read(path, copy, 0).has_value(), c.chunk0_still_reads);
    EXPECT_EQ(verify(path, copy), fails(Kind::resource_corrupt));
  }
}

// A 48-byte copy has three full 32-byte chunks. Chunks 0 and 1 trade places, and chunk 2 stays
// where it was.
TEST_F(ResourceFileTest, ChunksSwappedWithinAFileOrMovedFromAnotherResourceAreCorrupt) {
  Copy copy = copy_of(48);
  Bytes swapped = copy.image;
  std::swap_ranges(swapped.begin() + kHeaderBytes, swapped.begin() + kHeaderBytes + 32,
                   swapped.begin() + kHeaderBytes + 32);
  fs::path path = put(swapped);
  EXPECT_EQ(failure(read(path, copy, 0)), Kind::resource_corrupt);
  EXPECT_EQ(failure(read(path, copy, 1)), Kind::resource_corrupt);
  // Chunk 2 was not moved, so it still opens.
  EXPECT_EQ(read(path, copy, 2).value(), copy.chunk_plaintext(2));
  EXPECT_EQ(verify(path, copy), fails(Kind::resource_corrupt));

  // Same account, same keys and nonce prefix even: only the binding tells the files apart.
  Copy other = copy_of(48, "res-2");
  Bytes moved = copy.image;
  // Replaces chunk 1 with chunk 1 of the res-2 copy. Both are 32 bytes, so the file length and
  // layout stay the same.
  std::copy_n(other.image.begin() + kHeaderBytes + 32, 32, moved.begin() + kHeaderBytes + 32);
  path = put(moved);
  EXPECT_EQ(failure(read(path, copy, 1)), Kind::resource_corrupt);
  EXPECT_EQ(verify(path, copy), fails(Kind::resource_corrupt));
}

TEST_F(ResourceFileTest, AFileCutShortServesTheChunksBeforeTheCutOnly) {
  Copy copy = copy_of(48);
  // 44 + 32 + 10 = 86 bytes: the header, all of chunk 0, and 10 bytes of chunk 1.
  Bytes cut(copy.image.begin(), copy.image.begin() + kHeaderBytes + 32 + 10);  // inside chunk 1
  fs::path path = put(cut);
  EXPECT_EQ(read(path, copy, 0).value(), copy.chunk_plaintext(0));
  EXPECT_EQ(failure(read(path, copy, 1)), Kind::resource_incomplete);
  EXPECT_EQ(failure(read(path, copy, 2)), Kind::resource_incomplete);
  EXPECT_EQ(verify(path, copy), fails(Kind::resource_incomplete));

  // 20 bytes is less than the 44-byte header, so even chunk 0 cannot be placed.
  path = put(Bytes(copy.image.begin(), copy.image.begin() + 20));  // inside the header
  EXPECT_EQ(failure(read(path, copy, 0)), Kind::resource_incomplete);
  EXPECT_EQ(verify(path, copy), fails(Kind::resource_incomplete));
}

// One extra zero byte past the last chunk does not change any chunk's offset or length, so reads
// succeed, but verification of the whole file does not pass.
TEST_F(ResourceFileTest, BytesAppendedStillReadButFailVerification) {
  Copy copy = copy_of(40);
  Bytes longer = copy.image;
  longer.push_back(0);
  fs::path path = put(longer);
  expect_every_chunk(path, copy, std::nullopt);
  EXPECT_EQ(verify(path, copy), fails(Kind::resource_corrupt));
}

TEST_F(ResourceFileTest, AHeaderChunkSizeOtherThanTheMetadataFailsEveryRead) {
  // With a 32-byte chunk size the file lays out 40 bytes as one full chunk and an 8-byte chunk.
  // The row and metadata below are then changed to claim 16-byte chunks.
  Copy written = copy_of(40, "res-1", 32);  // the file says 32
  fs::path path = store(written);
  Copy row = written;
  // The row's metadata JSON is re-encoded with the changed chunk size, so the JSON and the parsed
  // metadata agree and only the file disagrees with them.
  row.row.crypto_metadata_json = encode_crypto_metadata(kChunk, row.metadata.key_wrap_nonce, row.metadata.wrapped_key);
  row.metadata.chunk_size = kChunk;  // the vault says 16
  row.chunk_size = kChunk;
  expect_every_chunk(path, row, Kind::resource_corrupt);
}

TEST_F(ResourceFileTest, VerificationRefusesRowsWhoseMetadataCannotBeUsed) {
  Copy copy = copy_of(40);
  fs::path path = store(copy);
  const auto& m = copy.metadata;
  // "zz" are not hex digits; the rest of the nonce keeps its length.
  const std::string bad_hex = "zz" + m.key_wrap_nonce.substr(2);
  const std::pair<const char*, std::string> rows[] = {
      {"not JSON", "{"},
      {"no wrappedKey", R"({"format":"vorameline-resource-v1","chunkSize":16,"keyWrapNonce":")" + m.key_wrap_nonce + "\"}"},
      {"chunk size 0", encode_crypto_metadata(0, m.key_wrap_nonce, m.wrapped_key)},
      {"nonce not hex", encode_crypto_metadata(kChunk, bad_hex, m.wrapped_key)},
      {"nonce of 23 bytes", encode_crypto_metadata(kChunk, m.key_wrap_nonce.substr(2), m.wrapped_key)},
      {"wrapped key not hex", encode_crypto_metadata(kChunk, m.key_wrap_nonce, m.wrapped_key + "0")},
  };
  for (const auto& [what, json] : rows) {
    Copy changed = copy;
    changed.row.crypto_metadata_json = json;
    EXPECT_EQ(verify(path, changed), fails(Kind::metadata_invalid)) << what;
  }
}

TEST_F(ResourceFileTest, VerificationComparesTheDigestTextExactly) {
  Copy copy = copy_of(40);
  fs::path path = store(copy);
  Copy changed = copy;
  // Changes only the last digit of the digest, between '0' and '1', so the digest differs by one
  // character.
  changed.row.sha256.back() = changed.row.sha256.back() == '0' ? '1' : '0';
  EXPECT_EQ(verify(path, changed), fails(Kind::resource_corrupt));
  // The assignment first restores the genuine digest, then the loop changes it to upper case in
  // place. It is the same value written as different text.
  for (char& c : changed.row.sha256 = copy.row.sha256) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(verify(path, changed), fails(Kind::resource_corrupt)) << "upper-case digits are another text";
}

// Several things wrong at once: the first failing check, in the order of resource_format.md, decides.
TEST_F(ResourceFileTest, TheFirstFailingCheckDecides) {
  Copy copy = copy_of(40);
  const fs::path genuine = store(copy, "genuine.pres");
  const fs::path missing = dir_ / "missing.pres";
  // 43 bytes, one short of the header. The chunk-cut file lacks the last byte of its final chunk.
  const fs::path header_cut = put(Bytes(copy.image.begin(), copy.image.begin() + 43), "header-cut.pres");
  const fs::path chunk_cut = put(Bytes(copy.image.begin(), copy.image.end() - 1), "chunk-cut.pres");
  Bytes bad_magic_image = copy.image;
  bad_magic_image[0] ^= 1;
  const fs::path bad_magic = put(bad_magic_image, "bad-magic.pres");
  CryptoMetadata bad_hex = copy.metadata;
  // 'x' is not a hex digit, so this key-wrap nonce cannot be decoded.
  bad_hex.key_wrap_nonce[0] = 'x';
  CryptoMetadata zero = copy.metadata;
  zero.chunk_size = 0;

  struct Case {
    const char* what;
    fs::path path;
    CryptoMetadata metadata;
    std::uint64_t index;
    Kind kind;
  };
  // Cases run from the earliest check to the latest. Each case pairs a fault that is checked early
  // with one that is checked later, and expects the early one to be reported. A 40-byte copy has
  // chunks 0 to 2, so index 3 is out of range.
  const Case cases[] = {
      {"chunk size 0 before the file", missing, zero, 0, Kind::metadata_invalid},
      {"index before the file", missing, copy.metadata, 3, Kind::chunk_missing},
      {"missing file before the key", missing, bad_hex, 0, Kind::resource_missing},
      {"short header before the key", header_cut, bad_hex, 0, Kind::resource_incomplete},
      {"magic before the key", bad_magic, bad_hex, 0, Kind::resource_corrupt},
      {"short chunk before the key", chunk_cut, bad_hex, 2, Kind::resource_incomplete},
      {"key nonce before unwrapping", genuine, bad_hex, 0, Kind::metadata_invalid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure(read_chunk(c.path, copy.row, material_.root_key, c.metadata, c.index)), c.kind) << c.what;
}

TEST_F(ResourceFileTest, AChunkOffsetBeyondSixtyFourBitsIsInvalidMetadataNotAFileError) {
  // A header-only file claiming the largest size: the header matches the row, and the offset of
  // the last chunk cannot be computed.
  Copy copy = copy_of(0);
  // With the largest size, `chunk_count` gives ⌈(2^64 − 1) ÷ 16⌉ = 2^60 chunks.
  copy.row.byte_size = std::numeric_limits<std::uint64_t>::max();
  Header header{kChunk, copy.row.byte_size, chunk_count(copy.row.byte_size, kChunk), material_.nonce_prefix};
  auto bytes = encode_header(header);
  fs::path path = put(Bytes(bytes.begin(), bytes.end()));
  // The last index is 2^60 − 1, and (2^60 − 1) × 32 does not fit in 64 bits. `chunk_offset`
  // returns nullopt, which is reported as metadata_invalid.
  EXPECT_EQ(failure(read(path, copy, header.chunk_count - 1)), Kind::metadata_invalid);
  // Chunk 0 sits at offset 44, which can be computed, but the file ends after the header.
  EXPECT_EQ(failure(read(path, copy, 0)), Kind::resource_incomplete);
  // The expected length, 44 + size + 16 × 2^60, overflows as well.
  EXPECT_EQ(verify(path, copy), fails(Kind::metadata_invalid));
}

TEST_F(ResourceFileTest, WhatStandsInPlaceOfTheFileIsJudgedNotFollowed) {
  Copy copy = copy_of(40);
  const fs::path genuine = store(copy, "genuine.pres");
  const fs::path missing = dir_ / "missing.pres";
  EXPECT_EQ(failure(read(missing, copy, 0)), Kind::resource_missing);
  EXPECT_EQ(verify(missing, copy), fails(Kind::resource_missing));

  fs::create_directory(dir_ / "directory.pres");
  // A directory, a symlink (even one that points at the genuine file) and a FIFO all fail
  // verification as resource_corrupt and not as missing.
  EXPECT_EQ(verify(dir_ / "directory.pres", copy), fails(Kind::resource_corrupt));
  fs::create_symlink(genuine, dir_ / "link.pres");
  EXPECT_EQ(verify(dir_ / "link.pres", copy), fails(Kind::resource_corrupt)) << "even a link to the genuine file";
  ASSERT_EQ(::mkfifo((dir_ / "fifo.pres").c_str(), 0600), 0);
  EXPECT_EQ(verify(dir_ / "fifo.pres", copy), fails(Kind::resource_corrupt));
  // Reading through a FIFO must not wait for a writer that never comes.
  EXPECT_EQ(failure(read(dir_ / "fifo.pres", copy, 0)), Kind::storage_unavailable);
}

// ENOSPC and EDQUOT mean no room; every other code, including 0, becomes storage_unavailable.
TEST(ResourceErrors, FileSystemCodesMapToFullOrUnavailable) {
  const std::pair<int, Kind> cases[] = {
      {ENOSPC, Kind::storage_full}, {EDQUOT, Kind::storage_full},       {EACCES, Kind::storage_unavailable},
      {EIO, Kind::storage_unavailable}, {EISDIR, Kind::storage_unavailable}, {0, Kind::storage_unavailable},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(from_errno(code), kind) << code;
}

TEST(ResourceErrors, EveryKindHasItsOwnMessage) {
  std::set<std::string> seen;
  // Goes over every enum value from 0 through storage_full, and requires each message to be new to
  // the set.
  for (int k = 0; k <= static_cast<int>(Kind::storage_full); ++k)
    EXPECT_TRUE(seen.insert(message(static_cast<Kind>(k))).second) << k;
  // The exact user-facing text of two kinds is fixed here.
  EXPECT_EQ(message(Kind::chunk_missing), "le segment demandé n’existe pas");
  EXPECT_EQ(message(Kind::resource_corrupt), "la ressource locale est corrompue ou sa clé est incorrecte");
}
