/*
 * Exercises ResourceStore end to end through a fixture that opens a vault and a store on a
 * temporary folder with in-memory credentials, then sweeps orphans, as start-up does. Helpers
 * import a byte pattern through begin_import, append_import and finish_import, read it back by
 * chunk or by byte range, and flip a stored bit to simulate damage. Tests cover the on-disk form,
 * session and descriptor rules, replacement and removal, start-up cleanup, root-key custody and
 * range reads. A crash test kills a child process mid-import (fork on POSIX, a rerun of this
 * program on Windows) and checks that the next start leaves the previous copy intact.
 */
#include "resource_store/resource_store.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <openssl/sha.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "media_crypto/resource_format.h"
#include "resource_store/byte_ranges.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/utf8.h"
#ifdef _WIN32
#include "platform/windows_system.h"
#endif

namespace fs = std::filesystem;
using namespace vorameline;
using namespace vorameline::resource_store;
using media_crypto::ResourceErrorKind;

namespace {
// Deterministic bytes that differ by seed: seed 7 gives 7, 38, 69 for i = 0, 1, 2. The low part
// repeats every 256 bytes, but the i >> 11 term changes it every 2048 bytes, so distant 64-byte
// windows differ.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed = 7) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 11));
  return bytes;
}

// Hex SHA-256 of the whole buffer, the form ImportDescriptor::sha256 takes and Inspection reports
// back.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  return media_crypto::to_hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

// The stand-in for SIGKILL on Windows: the exit status TerminateProcess gives the dying child.
constexpr unsigned kKilledStatus = 137;
// Set in a child that must import until it is killed: "<stage>\n<folder>\n<vault key>\n<root key>".
constexpr const char* kKilledImportJob = "VORAMELINE_KILLED_IMPORT";

// The abort after the kill call only covers the case where that call returns, so the function
// never falls through its [[noreturn]] promise.
[[noreturn]] void die_at_once() {
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), kKilledStatus);
#else
  ::kill(::getpid(), SIGKILL);
#endif
  std::abort();
}

// Only regular files are listed, so the kTmpFolder directory under the root is never counted.
// Names are sorted so two listings compare equal regardless of directory order.
std::vector<std::string> opaque_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// Each test starts from a freshly opened vault and store on its own TempDir; store_ and vault_ are
// released store first in both reopen and TearDown.
class ResourceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start-up is part of every test, so an orphan sweep failure on an empty folder is not checked
    // here; later tests check reopen's result explicitly.
    reopen();
  }
  void TearDown() override {
    store_.reset();
    vault_.reset();
  }
  // Start-up as the program does it: vault, store, orphan sweep.
  std::expected<void, ResourceErrorKind> reopen(std::function<void(std::string_view)> checkpoint = {}) {
    // The store is dropped before the vault so no store outlives the vault it was opened beside;
    // both are reopened from scratch against the same folder and credentials.
    store_.reset();
    vault_.reset();
    // value() makes a vault open failure throw rather than return, because only store errors are
    // what callers of reopen inspect.
    vault_ = std::move(vault::Vault::open(dir_, {&credentials_, platform::fill_random, platform::now_millis_text}).value());
    // The checkpoint callback is handed to the store, which calls it with a stage name such as
    // "moved"; the crash test uses it to die at that exact point.
    auto store = ResourceStore::open(dir_, {&credentials_, platform::fill_random, platform::now_millis_text, checkpoint});
    if (!store) return std::unexpected(store.error());
    store_ = std::move(*store);
    // The result of start-up is the result of the orphan sweep once the store itself has opened.
    return store_->sweep_orphans(*vault_);
  }
  ImportDescriptor descriptor(const std::vector<std::uint8_t>& bytes, std::string version = "1.0.0") {
    return {"res-1", std::move(version), "audio/mpeg", bytes.size(), sha256_hex(bytes)};
  }
  // begin, appends of `piece` bytes, finish.
  std::expected<Inspection, ResourceErrorKind> import(const std::vector<std::uint8_t>& bytes, std::size_t piece = kChunkSize,
                                                      std::string version = "1.0.0") {
    // Any failure at begin, at an append or at finish is returned as is, so a test can tell which
    // step refused.
    auto begun = store_->begin_import(*vault_, "acc", descriptor(bytes, std::move(version)));
    if (!begun) return std::unexpected(begun.error());
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
      // The last piece is shortened with std::min: 200 bytes in pieces of 64 gives appends of 64,
      // 64, 64 and 8.
      auto part = std::span(bytes).subspan(offset, std::min(piece, bytes.size() - offset));
      if (auto ok = store_->append_import(begun->upload_id, part); !ok) return std::unexpected(ok.error());
    }
    return store_->finish_import(*vault_, begun->upload_id);
  }
  std::vector<std::uint8_t> read_all(std::uint64_t chunks) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t i = 0; i < chunks; ++i) {
      // Each missing chunk is reported with its index but the loop goes on, so the returned vector
      // is shorter rather than stopping at the first gap.
      auto chunk = store_->read_chunk(*vault_, "acc", "res-1", i);
      EXPECT_TRUE(chunk.has_value()) << "chunk " << i;
      if (chunk) out.insert(out.end(), chunk->begin(), chunk->end());
    }
    return out;
  }

  // One bit of the stored file flipped, `offset` bytes in.
  void flip_stored_byte(std::uint64_t offset) {
    // The store root is expected to hold exactly one stored file here, taken as the first of the
    // sorted listing; it is opened for read and write so the byte can be changed in place.
    std::fstream io(store_->root() / opaque_files(store_->root())[0], std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(offset));
    char byte = 0;
    io.read(&byte, 1);
    io.seekp(static_cast<std::streamoff>(offset));
    // Only the lowest bit changes, enough for a chunk check to fail without changing the file
    // size.
    byte ^= 0x01;
    io.write(&byte, 1);
  }
  // The plaintext of a range of res-1, read as the media door reads it.
  std::expected<std::vector<std::uint8_t>, ResourceErrorKind> read_range(ByteRange range) {
    auto copy = store_->open_copy(*vault_, "acc", "res-1");
    if (!copy) return std::unexpected(copy.error());
    // The reader lives behind a shared_ptr so the copyable lambda given to RangeReader shares the
    // one open reader instead of owning it.
    auto chunks = std::make_shared<media_crypto::ResourceFileReader>(std::move(copy->chunks));
    RangeReader reader([chunks](std::uint64_t index) { return chunks->read(index); }, range, kChunkSize);
    std::vector<std::uint8_t> out;
    for (;;) {
      auto piece = reader.next();
      if (!piece) return std::unexpected(piece.error());
      // An empty piece marks the end of the range; any error before that aborts the whole read, so
      // partial output is never returned.
      if (piece->empty()) return out;
      out.insert(out.end(), piece->begin(), piece->end());
    }
  }

  // In a child process: imports a new version of res-1 and dies at `stage`, never returning.
  [[noreturn]] void import_until_killed(const std::string& stage) {
    // Every checkpoint name the store reports is compared with the chosen stage; only a match
    // kills the process, other checkpoints pass silently.
    auto die = [stage](std::string_view at) {
      if (at == stage) die_at_once();
    };
    // _Exit with distinct codes (2 at start-up, 3 at begin, 4 after finishing) skips destructors
    // and test teardown; the parent treats any such exit as a failure because it expects a kill.
    if (!reopen(die)) std::_Exit(2);
    auto next = pattern(5000, 3);
    auto begun = store_->begin_import(*vault_, "acc", descriptor(next, "2.0.0"));
    if (!begun) std::_Exit(3);
    (void)store_->append_import(begun->upload_id, std::span(next).first(2500));
    // The "appending" stage is reached here, after half of the 5000 bytes, rather than inside the
    // store; "moved" must come from the store's own checkpoint during finish.
    die("appending");
    (void)store_->append_import(begun->upload_id, std::span(next).subspan(2500));
    (void)store_->finish_import(*vault_, begun->upload_id);
    std::_Exit(4);
  }

#ifdef _WIN32
  // No fork: this same test program runs again as the child, told the folder and the keys.
  bool killed_while_importing(const std::string& stage) {
    // The job carries four newline-separated fields: stage, folder, database key and root key,
    // because the child's in-memory credential store starts empty.
    const std::string job = stage + "\n" + platform::path_to_utf8(dir_) + "\n" +
                            credentials_.read(vault::kKeyService, vault::kDatabaseKeyUser).value().value() + "\n" +
                            credentials_.read(vault::kKeyService, kRootKeyUser).value().value();
    // Set before CreateProcessW so the child inherits it, and cleared straight after so later
    // tests and later stages run without it.
    SetEnvironmentVariableW(L"VORAMELINE_KILLED_IMPORT", platform::utf8_to_wide(job).value().c_str());
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The filter runs only the crash test in the child, which sees the variable at its start and
    // runs the job instead of the test body.
    std::wstring command_line = L"child --gtest_filter=ResourceStoreTest.SurvivesAKillAtAnyPointOfAnImport";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const bool started = CreateProcessW(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &child);
    SetEnvironmentVariableW(L"VORAMELINE_KILLED_IMPORT", nullptr);
    if (!started) return false;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // Exit code 137 is what die_at_once passes to TerminateProcess, so any other code means the
    // child failed before reaching its stage.
    EXPECT_EQ(status, kKilledStatus) << stage;
    return status == kKilledStatus;
  }

  // The child's side: takes over the parent's folder and keys, then imports until killed.
  void run_killed_import_job() {
    std::string job = std::getenv(kKilledImportJob);
    std::vector<std::string> parts;
    // Splits on every newline, including the last field that has none; "a\nb\nc\nd" gives four
    // parts.
    for (std::size_t start = 0;;) {
      auto end = job.find('\n', start);
      parts.push_back(job.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (parts.size() != 4) std::_Exit(5);
    store_.reset();
    vault_.reset();
    dir_ = platform::path_from_utf8(parts[1]);
    // The parent's keys are copied into this process's credentials so the child opens the same
    // vault and decrypts the same stored files.
    if (!credentials_.write(vault::kKeyService, vault::kDatabaseKeyUser, parts[2]) ||
        !credentials_.write(vault::kKeyService, kRootKeyUser, parts[3]))
      std::_Exit(6);
    import_until_killed(parts[0]);
  }
#else
  // The forked child shares nothing after the fork except the folder on disk and its copied
  // memory, including the credentials, so it can reopen the store itself.
  bool killed_while_importing(const std::string& stage) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) import_until_killed(stage);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // Only death by SIGKILL counts: a normal exit or another signal means the child never reached
    // the chosen stage.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << stage << " status " << status;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
#endif

  // temp_ is declared before dir_ so the folder exists when dir_ is initialised from it; the
  // Windows child later points dir_ at the parent's folder instead.
  vorameline::testing::TempDir temp_;
  fs::path dir_ = temp_.path();
  platform::MemoryCredentialStore credentials_;
  std::unique_ptr<vault::Vault> vault_;
  std::unique_ptr<ResourceStore> store_;
};
}  // namespace

// Checks a full import of 3 chunks plus 5 bytes, its read-back, and the stored file's layout and
// contents.
TEST_F(ResourceStoreTest, ImportsReadsBackAndNeverWritesPlaintext) {
  auto plain = pattern(3 * kChunkSize + 5);
  auto begun = store_->begin_import(*vault_, "acc", descriptor(plain));
  ASSERT_TRUE(begun.has_value());
  EXPECT_EQ(begun->chunk_size, kChunkSize);
  EXPECT_EQ(begun->upload_id.size(), 32u);
  // Calls of any size: 3 bytes, then whole-chunk pieces offset by 3, then the tail.
  std::size_t offset = 0;
  // Pieces of 3, chunk, chunk, chunk and 2 bytes add up to 3 * kChunkSize + 5, with every call
  // straddling a chunk boundary.
  for (std::size_t piece : {std::size_t{3}, std::size_t{kChunkSize}, std::size_t{kChunkSize}, std::size_t{kChunkSize}, std::size_t{2}}) {
    ASSERT_TRUE(store_->append_import(begun->upload_id, std::span(plain).subspan(offset, piece)).has_value());
    offset += piece;
  }
  auto inspection = store_->finish_import(*vault_, begun->upload_id);
  ASSERT_TRUE(inspection.has_value()) << media_crypto::message(inspection.error());
  // The expected size 3145733 is 3 * kChunkSize + 5 with kChunkSize 1048576, and the chunk count
  // is 4: three full chunks and a 5-byte tail.
  EXPECT_EQ(*inspection, (Inspection{"res-1", "1.0.0", "audio/mpeg", 3145733, sha256_hex(plain), "valid", kChunkSize, 4}));
  EXPECT_EQ(read_all(4), plain);

  auto files = opaque_files(store_->root());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(media_crypto::is_opaque_file_name(files[0]));
  std::ifstream in(store_->root() / files[0], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The stored file is 44 bytes plus the plaintext plus 16 bytes for each of the 4 chunks.
  EXPECT_EQ(bytes.size(), 44 + plain.size() + 16 * 4);
  EXPECT_EQ(bytes.substr(0, 8), "VMRSC001");
  // Every 4096 bytes a 64-byte plaintext window is searched for in the stored bytes; finding one
  // would mean plaintext reached disk.
  for (std::size_t at = 0; at + 64 <= plain.size(); at += 4096)
    ASSERT_EQ(bytes.find(std::string(plain.begin() + at, plain.begin() + at + 64)), std::string::npos) << at;
  EXPECT_TRUE(opaque_files(store_->root() / kTmpFolder).empty());
}

TEST_F(ResourceStoreTest, EmptyAndAbsentResources) {
  // A resource never imported inspects as "absent" with every other field empty, and reading it
  // fails as resource_missing.
  EXPECT_EQ(*store_->inspect(*vault_, "acc", "res-1"), (Inspection{"res-1", {}, {}, {}, {}, "absent", {}, {}}));
  EXPECT_EQ(store_->read_chunk(*vault_, "acc", "res-1", 0).error(), ResourceErrorKind::resource_missing);

  auto empty = import({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->state, "valid");
  EXPECT_EQ(empty->chunk_count, 0u);
  EXPECT_EQ(fs::file_size(store_->root() / opaque_files(store_->root())[0]), 44u);
  // An empty resource exists, so asking for chunk 0 fails as chunk_missing rather than
  // resource_missing.
  EXPECT_EQ(store_->read_chunk(*vault_, "acc", "res-1", 0).error(), ResourceErrorKind::chunk_missing);
}

TEST_F(ResourceStoreTest, SessionRules) {
  auto plain = pattern(10);
  auto begun = store_->begin_import(*vault_, "acc", descriptor(plain));
  ASSERT_TRUE(begun.has_value());
  ASSERT_TRUE(store_->append_import(begun->upload_id, std::span(plain).first(4)).has_value());
  // With 4 of 10 declared bytes in, 7 more would make 11, so the append is refused whole.
  EXPECT_EQ(store_->append_import(begun->upload_id, pattern(7)).error(), ResourceErrorKind::source_too_large);
  ASSERT_TRUE(store_->append_import(begun->upload_id, {}).has_value()) << "an empty append is fine";

  std::string upper = begun->upload_id;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // Upload ids are matched exactly: an id with letters becomes a different, unknown id in upper
  // case, and aborting an unknown id still succeeds.
  if (upper != begun->upload_id) {
    EXPECT_EQ(store_->append_import(upper, plain).error(), ResourceErrorKind::upload_missing);
    EXPECT_TRUE(store_->abort_import(upper).has_value());
  }
  // A malformed id is refused as metadata_invalid, unlike a well-formed id that matches no
  // session.
  EXPECT_EQ(store_->append_import("not-an-id", plain).error(), ResourceErrorKind::metadata_invalid);

  // Finishing early consumes the session and drops its file.
  EXPECT_EQ(store_->finish_import(*vault_, begun->upload_id).error(), ResourceErrorKind::resource_incomplete);
  // The first finish consumed the session even though it failed, so the same id is now unknown.
  EXPECT_EQ(store_->finish_import(*vault_, begun->upload_id).error(), ResourceErrorKind::upload_missing);
  EXPECT_TRUE(opaque_files(store_->root() / kTmpFolder).empty());
  EXPECT_TRUE(store_->abort_import(begun->upload_id).has_value()) << "aborting twice is harmless";

  auto wrong = descriptor(plain);
  // The digest no longer matches the bytes, so finish reports resource_corrupt and stores nothing.
  wrong.sha256 = std::string(64, '0');
  auto second = store_->begin_import(*vault_, "acc", wrong);
  ASSERT_TRUE(store_->append_import(second->upload_id, plain).has_value());
  EXPECT_EQ(store_->finish_import(*vault_, second->upload_id).error(), ResourceErrorKind::resource_corrupt);
  EXPECT_TRUE(opaque_files(store_->root() / kTmpFolder).empty());
  EXPECT_EQ(store_->inspect(*vault_, "acc", "res-1")->state, "absent");
}

TEST_F(ResourceStoreTest, DescriptorChecks) {
  auto good = descriptor(pattern(3));
  struct Case { const char* label; std::function<void(ImportDescriptor&)> edit; };
  // Each case breaks one rule of an otherwise accepted descriptor: whitespace including a no-break
  // space counts as blank, the MIME type is capped below 256 characters, and the digest must be 64
  // lower-case hex digits.
  const Case cases[] = {
      {"blank resource", [](ImportDescriptor& d) { d.resource_id = " \u00a0"; }},
      {"blank version", [](ImportDescriptor& d) { d.version = ""; }},
      {"long mime", [](ImportDescriptor& d) { d.mime_type = std::string(256, 'a'); }},
      {"upper-case digest", [](ImportDescriptor& d) { std::ranges::transform(d.sha256, d.sha256.begin(), ::toupper); }},
      {"short digest", [](ImportDescriptor& d) { d.sha256.pop_back(); }},
  };
  for (const auto& c : cases) {
    auto d = good;
    c.edit(d);
    EXPECT_EQ(store_->begin_import(*vault_, "acc", d).error(), ResourceErrorKind::metadata_invalid) << c.label;
  }
  // An account of 513 characters is refused with the same error as a bad descriptor.
  EXPECT_EQ(store_->begin_import(*vault_, std::string(513, 'a'), good).error(), ResourceErrorKind::metadata_invalid);
}

TEST_F(ResourceStoreTest, ReimportReplacesThePreviousCopyAndRemoveForgetsIt) {
  ASSERT_TRUE(import(pattern(100, 1), 100, "1.0.0").has_value());
  auto first = opaque_files(store_->root());
  // The new version is imported in 64-byte pieces and replaces the first, which was imported in a
  // single 100-byte piece.
  auto second = import(pattern(200, 2), 64, "2.0.0");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->version, "2.0.0");
  auto files = opaque_files(store_->root());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files, first) << "the previous file is gone once the new row is in";
  // 200 bytes fit in one chunk, so one read returns the whole new version.
  EXPECT_EQ(read_all(1), pattern(200, 2));

  fs::remove(store_->root() / files[0]);
  // The row still exists with its file gone, which inspects as "incomplete" rather than "absent".
  EXPECT_EQ(store_->inspect(*vault_, "acc", "res-1")->state, "incomplete");
  EXPECT_TRUE(store_->remove(*vault_, "acc", "res-1").has_value()) << "a file already gone is fine";
  EXPECT_EQ(store_->inspect(*vault_, "acc", "res-1")->state, "absent");
  EXPECT_TRUE(store_->remove(*vault_, "acc", "res-1").has_value());
}

TEST_F(ResourceStoreTest, DamageOnDiskIsReportedNotServed) {
  auto plain = pattern(3 * kChunkSize + 5);
  ASSERT_TRUE(import(plain).has_value());
  // The offset skips the 44-byte header and two stored chunks of kChunkSize + 16 bytes each,
  // landing 100 bytes into stored chunk 2.
  flip_stored_byte(44 + 2 * (kChunkSize + 16) + 100);  // inside chunk 2
  EXPECT_EQ(store_->inspect(*vault_, "acc", "res-1")->state, "corrupt");
  // Damage is confined to its chunk: chunk 1 still reads while chunk 2 is refused.
  EXPECT_TRUE(store_->read_chunk(*vault_, "acc", "res-1", 1).has_value());
  EXPECT_EQ(store_->read_chunk(*vault_, "acc", "res-1", 2).error(), ResourceErrorKind::resource_corrupt);
}

TEST_F(ResourceStoreTest, StartupCleansTemporaryFilesAndOrphansButKeepsStrangers) {
  ASSERT_TRUE(import(pattern(50)).has_value());
  // 64 lower-case characters plus ".pres" has the form of a stored name but matches no row, so the
  // sweep deletes it.
  const std::string orphan = std::string(64, 'a') + ".pres";
  std::ofstream(store_->root() / orphan) << "x";
  std::ofstream(store_->root() / "notes.txt") << "x";
  std::ofstream(store_->root() / (std::string(64, 'B') + ".pres")) << "x";  // upper case: not ours
  std::ofstream(store_->root() / kTmpFolder / (std::string(64, 'c') + ".pres.partial")) << "x";
  std::ofstream(store_->root() / kTmpFolder / "other.partial") << "x";
  ASSERT_TRUE(reopen().has_value());
  auto files = opaque_files(store_->root());
  EXPECT_EQ(std::ranges::count(files, orphan), 0);
  EXPECT_EQ(std::ranges::count(files, "notes.txt"), 1);
  // Three names survive: the imported file, notes.txt and the upper-case name, which does not
  // match the store's form.
  EXPECT_EQ(files.size(), 3u);
  // In kTmpFolder only a name of the ".pres.partial" form is swept; other.partial stays.
  EXPECT_EQ(opaque_files(store_->root() / kTmpFolder), std::vector<std::string>{"other.partial"});
  EXPECT_EQ(store_->inspect(*vault_, "acc", "res-1")->state, "valid");
}

TEST_F(ResourceStoreTest, RootKeyCustody) {
  ASSERT_TRUE(import(pattern(50)).has_value());
  auto key = credentials_.read(vault::kKeyService, kRootKeyUser).value();
  ASSERT_TRUE(key.has_value());
  // The root key is kept as 64 characters in the credential store.
  EXPECT_EQ(key->size(), 64u);

  ASSERT_TRUE(credentials_.remove(vault::kKeyService, kRootKeyUser).has_value());
  EXPECT_EQ(reopen().error(), ResourceErrorKind::root_key_missing);
  // A missing key is not replaced at start-up, since a new key could not read files already
  // stored.
  EXPECT_FALSE(credentials_.read(vault::kKeyService, kRootKeyUser).value().has_value()) << "no new key for old files";

  // A key of the wrong length is refused as invalid, and restoring the original key makes the
  // stored copy readable again.
  ASSERT_TRUE(credentials_.write(vault::kKeyService, kRootKeyUser, std::string(62, 'a')).has_value());
  EXPECT_EQ(reopen().error(), ResourceErrorKind::root_key_invalid);
  ASSERT_TRUE(credentials_.write(vault::kKeyService, kRootKeyUser, *key).has_value());
  ASSERT_TRUE(reopen().has_value());
  EXPECT_EQ(store_->inspect(*vault_, "acc", "res-1")->state, "valid");
}

// A process killed while importing, or between the move into place and the row write, leaves
// after the next start neither a temporary file nor an orphan, and the previous copy intact.
TEST_F(ResourceStoreTest, SurvivesAKillAtAnyPointOfAnImport) {
#ifdef _WIN32
  // In the Windows child this call ends the process and never returns to the test body.
  if (std::getenv(kKilledImportJob)) run_killed_import_job();
#endif
  auto previous = pattern(3000, 9);
  ASSERT_TRUE(import(previous, 1000, "1.0.0").has_value());
  auto previous_files = opaque_files(store_->root());

  // Two crash points: midway through appending, and after the new file has moved into place but
  // before its row is written.
  for (const std::string stage : {"appending", "moved"}) {
    // Both objects are released before the child runs, so it opens the folder itself and the
    // parent reopens only after the child has died.
    store_.reset();
    vault_.reset();
    ASSERT_TRUE(killed_while_importing(stage)) << stage;

    // Reopening runs the orphan sweep, which must remove the half-written temporary file or the
    // moved file that no row points to.
    ASSERT_TRUE(reopen().has_value()) << stage;
    EXPECT_TRUE(opaque_files(store_->root() / kTmpFolder).empty()) << stage;
    EXPECT_EQ(opaque_files(store_->root()), previous_files) << stage;
    auto inspection = store_->inspect(*vault_, "acc", "res-1");
    EXPECT_EQ(inspection->state, "valid") << stage;
    EXPECT_EQ(inspection->version, "1.0.0") << stage;
  }
}

// Checks range reads against the plaintext, then shows that damage in one chunk fails only ranges
// that reach it.
TEST_F(ResourceStoreTest, RangesReadOnlyTheChunksTheyCoverAndNothingPastDamage) {
  auto plain = pattern(3 * kChunkSize + 5);
  ASSERT_TRUE(import(plain).has_value());
  auto copy = store_->open_copy(*vault_, "acc", "res-1");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->mime_type, "audio/mpeg");
  EXPECT_EQ(copy->byte_size, plain.size());

  // The expected bytes of a range, taken straight from the plaintext; range.length is a byte
  // count, not an end offset.
  auto slice = [&](std::uint64_t first, std::uint64_t length) {
    return std::vector<std::uint8_t>(plain.begin() + static_cast<std::ptrdiff_t>(first),
                                     plain.begin() + static_cast<std::ptrdiff_t>(first + length));
  };
  const ByteRange ranges[] = {
      {kChunkSize - 1, 1},            // the last byte of chunk 0
      {kChunkSize, 1},                // the first byte of chunk 1
      {kChunkSize - 3, 6},            // across the boundary
      {kChunkSize / 2, 2 * kChunkSize},  // three chunks, cut at both ends
      {3 * kChunkSize, 5},            // the short last chunk
      {0, plain.size()},
  };
  for (const auto& range : ranges) {
    SCOPED_TRACE(std::to_string(range.first) + "+" + std::to_string(range.length));
    EXPECT_EQ(read_range(range), slice(range.first, range.length));
  }

  // Chunk 2 damaged: ranges that stop before it still read; one that reaches it fails.
  flip_stored_byte(44 + 2 * (kChunkSize + 16) + 100);
  // This range is exactly chunk 1 and ends before damaged chunk 2, so it reads in full.
  EXPECT_EQ(read_range({kChunkSize, kChunkSize}), slice(kChunkSize, kChunkSize));
  EXPECT_EQ(read_range({3 * kChunkSize, 5}), slice(3 * kChunkSize, 5));
  // Ten bytes from chunk 1 and ten from chunk 2: the damaged chunk fails the whole range.
  EXPECT_EQ(read_range({2 * kChunkSize - 10, 20}).error(), ResourceErrorKind::resource_corrupt);
}

TEST_F(ResourceStoreTest, OpeningACopyFailsAsReadingAChunkDoes) {
  EXPECT_EQ(store_->open_copy(*vault_, "acc", "res-1").error(), ResourceErrorKind::resource_missing);
  // An empty account is refused before any lookup, as metadata_invalid.
  EXPECT_EQ(store_->open_copy(*vault_, "", "res-1").error(), ResourceErrorKind::metadata_invalid);
  ASSERT_TRUE(import({}).has_value());
  {
    // Closed before its file goes: Windows keeps the name of a file removed while open.
    auto empty = store_->open_copy(*vault_, "acc", "res-1");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->byte_size, 0u);
    // A zero-length range of an empty resource ends at once with no bytes and no error.
    EXPECT_EQ(read_range({0, 0}), std::vector<std::uint8_t>{});
  }
  fs::remove(store_->root() / opaque_files(store_->root())[0]);
  // With its file gone, opening fails as resource_missing, the same error a missing row gives.
  EXPECT_EQ(store_->open_copy(*vault_, "acc", "res-1").error(), ResourceErrorKind::resource_missing);
}
