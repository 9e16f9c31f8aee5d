// libFuzzer target for the resource-file reader (built and run by scripts/fuzz.sh).
//
// Each input is a list of edits applied to a genuine copy (file bytes, crypto metadata text,
// vault row) built here from fixed keys; the edited file is written to disk and read back with
// read_chunk for several indices, then verify_copy. The oracle: whatever the edits, a chunk
// that is returned must be byte for byte the genuine plaintext of that index (a tampered chunk
// never authenticates), and a copy that verifies must hash to the row's digest over genuine
// chunks only. Anything else aborts; the sanitizers catch the rest.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "media_crypto/resource_copy_for_tests.h"
#include "media_crypto/resource_file.h"

namespace fs = std::filesystem;
using namespace vorameline::media_crypto;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads the input front to back; past the end every read yields zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint64_t number(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{next()} << (8 * i);
    return value;
  }
  Bytes bytes(std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count && !empty(); ++i) out.push_back(next());
    return out;
  }
  std::string text(std::size_t count) {
    Bytes b = bytes(count);
    return {b.begin(), b.end()};
  }

 private:
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

struct Genuine {
  testing::CopyMaterial material{7};
  std::vector<testing::Copy> copies;
  Genuine() {
    // Several chunks with a short last one, exact multiples, empty, one byte over, chunk size 1.
    const std::pair<std::size_t, std::uint32_t> shapes[] = {{100, 16}, {64, 16}, {0, 16}, {17, 16}, {5, 1}};
    for (auto [size, chunk] : shapes)
      copies.push_back(testing::make_copy(testing::sample_identity("res-" + std::to_string(size)),
                                          testing::sample_plaintext(size), chunk, material));
  }
};

const Genuine& genuine() {
  static const Genuine instance;
  return instance;
}

void remove_work_file();

const fs::path& work_file() {
  static const fs::path path =
      fs::temp_directory_path() / ("vorameline-fuzz-" + std::to_string(getpid()) + ".pres");
  // Registered once the path exists, so that it runs before the path is destroyed.
  [[maybe_unused]] static const bool cleanup = std::atexit(remove_work_file) == 0;
  return path;
}

void remove_work_file() {
  std::error_code ignored;
  fs::remove_all(work_file(), ignored);
}

[[noreturn]] void fail(const char* what, std::uint64_t index) {
  std::fprintf(stderr, "resource_file_fuzz: %s (chunk %llu)\n", what, static_cast<unsigned long long>(index));
  std::abort();
}

void write_file(const fs::path& path, const Bytes& image) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write the work file", 0);
  for (std::size_t done = 0; done < image.size();) {
    ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n <= 0) fail("cannot write the work file", 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void put_le(Bytes& image, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes && at + i < image.size(); ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Re-encodes the metadata text from its fields, so that single fields can be edited while the
// text stays valid JSON.
void edit_metadata(ResourceRow& row, const testing::Copy& copy, Input& in) {
  CryptoMetadata m = decode_crypto_metadata(row.crypto_metadata_json).value_or(copy.metadata);
  auto cut_or_replace = [&in](std::string& hex, std::size_t longest) {
    if (in.number(1) % 2) hex = in.text(in.number(1) % longest);
    else hex = hex.substr(in.number(1) % (hex.size() + 1));
  };
  switch (in.number(1) % 4) {
    case 0: m.chunk_size = static_cast<std::uint32_t>(in.number(1) % 4 == 0 ? in.number(4) : in.number(1)); break;
    case 1: cut_or_replace(m.key_wrap_nonce, 64); break;
    case 2: cut_or_replace(m.wrapped_key, 128); break;
    case 3:
      if (!m.wrapped_key.empty()) m.wrapped_key[in.number(1) % m.wrapped_key.size()] = "0123456789abcdefX"[in.number(1) % 17];
      break;
  }
  row.crypto_metadata_json = encode_crypto_metadata(m.chunk_size, m.key_wrap_nonce, m.wrapped_key);
}

void edit_row(ResourceRow& row, Input& in) {
  switch (in.number(1) % 6) {
    case 0: row.account_id = in.text(in.number(1) % 16); break;
    case 1: row.resource_id = in.text(in.number(1) % 16); break;
    case 2: row.opaque_path = in.text(in.number(1) % 80); break;
    case 3: row.local_version = in.text(in.number(1) % 8); break;
    case 4: row.byte_size = in.number(1) % 2 ? in.number(8) : row.byte_size + in.number(1) - 128; break;
    case 5: row.sha256 = in.text(in.number(1) % 80); break;
  }
}

void edit_image(Bytes& image, Input& in, std::uint8_t op) {
  const std::size_t size = image.size();
  switch (op) {
    case 0:  // flip bits of one byte
      if (size) image[in.number(2) % size] ^= static_cast<std::uint8_t>(in.number(1) | 1);
      break;
    case 1: {  // overwrite a range with input bytes, growing the file if needed
      std::size_t at = in.number(2) % (size + 1);
      Bytes with = in.bytes(in.number(1) % 48);
      if (at + with.size() > image.size()) image.resize(at + with.size());
      std::copy(with.begin(), with.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
      break;
    }
    case 2: image.resize(in.number(2) % (size + 1)); break;  // cut
    case 3: {                                                // append
      Bytes more = in.bytes(in.number(1) % 48);
      image.insert(image.end(), more.begin(), more.end());
      break;
    }
    case 4: {  // copy a range within the file: chunks swapped, moved or duplicated
      if (!size) break;
      std::size_t from = in.number(2) % size, to = in.number(2) % size, length = in.number(1) % 64;
      length = std::min({length, size - from, size - to});
      std::memmove(image.data() + to, image.data() + from, length);
      break;
    }
    case 5: {  // set one header field to a chosen value
      switch (in.number(1) % 4) {
        case 0: put_le(image, 8, in.number(4), 4); break;
        case 1: put_le(image, 12, in.number(8), 8); break;
        case 2: put_le(image, 20, in.number(8), 8); break;
        case 3: put_le(image, 28 + in.number(1) % 16, in.number(1), 1); break;
      }
      break;
    }
    case 6: {  // splice in a chunk of another genuine copy (same account, same keys)
      const auto& other = genuine().copies[in.number(1) % genuine().copies.size()];
      if (other.image.size() <= kHeaderBytes || size <= kHeaderBytes) break;
      std::size_t from = kHeaderBytes + in.number(2) % (other.image.size() - kHeaderBytes);
      std::size_t to = kHeaderBytes + in.number(2) % (size - kHeaderBytes);
      std::size_t length = std::min({std::size_t{in.number(1)}, other.image.size() - from, size - to});
      std::copy_n(other.image.begin() + static_cast<std::ptrdiff_t>(from), length,
                  image.begin() + static_cast<std::ptrdiff_t>(to));
      break;
    }
  }
}

std::string digest_of_genuine_chunks(const testing::Copy& copy, std::uint64_t count) {
  Bytes all;
  for (std::uint64_t i = 0; i < count; ++i) {
    Bytes chunk = copy.chunk_plaintext(i);
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  return testing::sha256_hex(all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Genuine& g = genuine();
  const testing::Copy& copy = g.copies[in.number(1) % g.copies.size()];
  Bytes image = copy.image;
  ResourceRow row = copy.row;
  bool present = true;

  for (int edits = 0; edits < 12 && !in.empty(); ++edits) {
    std::uint8_t op = static_cast<std::uint8_t>(in.number(1) % 11);
    if (op <= 6) edit_image(image, in, op);
    else if (op == 7) edit_metadata(row, copy, in);
    else if (op == 8) row.crypto_metadata_json = in.text(in.number(1));  // any text at all
    else if (op == 9) edit_row(row, in);
    else present = false;
  }

  const fs::path& path = work_file();
  std::error_code ignored;
  if (present) write_file(path, image);
  else fs::remove(path, ignored);

  if (auto metadata = decode_crypto_metadata(row.crypto_metadata_json)) {
    std::vector<std::uint64_t> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    if (metadata->chunk_size != 0) {
      std::uint64_t count = chunk_count(row.byte_size, metadata->chunk_size);
      indices.insert(indices.end(), {count - 1, count, count + 1});  // wraps harmlessly when count is 0
    }
    indices.push_back(std::numeric_limits<std::uint64_t>::max());
    for (std::uint64_t index : indices) {
      auto chunk = read_chunk(path, row, g.material.root_key, *metadata, index);
      if (!chunk) continue;
      if (index >= copy.count()) fail("a chunk the genuine copy does not have was returned", index);
      if (*chunk != copy.chunk_plaintext(index)) fail("a chunk other than the genuine one was returned", index);
    }
  }

  if (verify_copy(path, row, g.material.root_key)) {
    auto metadata = decode_crypto_metadata(row.crypto_metadata_json);
    if (!metadata || metadata->chunk_size == 0) fail("verified with unusable metadata", 0);
    std::uint64_t count = chunk_count(row.byte_size, metadata->chunk_size);
    if (count > copy.count()) fail("verified more chunks than the genuine copy has", count);
    if (digest_of_genuine_chunks(copy, count) != row.sha256) fail("verified against a digest of other bytes", count);
    if (!present || fs::file_size(path, ignored) != expected_file_length(row.byte_size, metadata->chunk_size))
      fail("verified a file of the wrong length", count);
  }
  return 0;
}
