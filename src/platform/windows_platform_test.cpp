// The Windows side of the platform layer, run under wine on the build machine.

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/credential_store.h"
#include "platform/data_dir.h"
#include "platform/file.h"
#include "platform/random.h"
#include "platform/testing/temp_dir.h"
#include "platform/utf8.h"
#include "platform/windows_system.h"

namespace fs = std::filesystem;
using namespace vorameline::platform;

namespace {

// wine renames as Windows did before its POSIX-semantics rename: a file held open, even with full
// sharing, cannot be replaced.
bool under_wine() {
  // ntdll.dll is loaded in every Windows process, so the handle lookup succeeds there; only the
  // wine ntdll exports wine_get_version, which makes its presence the test.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Entry names no other run uses: the Credential Manager outlives the test.
std::string unique_service(std::string_view tag) {
  // The process id and the steady clock's tick count keep names from separate runs apart; the tag
  // separates the tests and puts non-ASCII text into the service name.
  return "vorameline-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + std::string(tag);
}

// Raw bytes of the text with no terminator added; a view built with an explicit length keeps
// embedded NUL bytes.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(CredentialManager, WritesReadsReplacesAndRemovesTextExactly) {
  WindowsCredentialStore store;
  const std::string service = unique_service("clé");
  const std::string user = "utilisateur-é";
  // A missing entry is a successful read of nullopt, not an error.
  EXPECT_EQ(store.read(service, user).value(), std::nullopt);
  ASSERT_TRUE(store.write(service, user, "première valeur ✓").has_value());
  EXPECT_EQ(store.read(service, user).value(), std::optional<std::string>("première valeur ✓"));
  // A second write to the same pair replaces the value, and the longer 64-byte value must come
  // back whole.
  ASSERT_TRUE(store.write(service, user, std::string(64, 'a')).has_value());
  EXPECT_EQ(store.read(service, user).value(), std::optional<std::string>(std::string(64, 'a')));
  ASSERT_TRUE(store.remove(service, user).has_value());
  EXPECT_EQ(store.read(service, user).value(), std::nullopt);
  EXPECT_TRUE(store.remove(service, user).has_value()) << "removing an absent entry succeeds";
}

TEST(CredentialManager, PairsThatWouldJoinToTheSameTextStayApart) {
  WindowsCredentialStore store;
  const std::string base = unique_service("pairs");
  // Joined with ':', the first two pairs give the same text, and the backslash pairs would meet
  // under an escaping join; each must keep its own value.
  const std::pair<std::string, std::string> pairs[] = {
      {base + ":a", "b"}, {base, "a:b"}, {base + "\\", ":a:b"}, {base + "\\:a", "b"}};
  // All four are written before any is read, so a collision would show as a later write
  // overwriting an earlier pair's value.
  for (std::size_t i = 0; i < std::size(pairs); ++i)
    ASSERT_TRUE(store.write(pairs[i].first, pairs[i].second, "value " + std::to_string(i)).has_value()) << i;
  for (std::size_t i = 0; i < std::size(pairs); ++i) {
    EXPECT_EQ(store.read(pairs[i].first, pairs[i].second).value(),
              std::optional<std::string>("value " + std::to_string(i)))
        << i;
    EXPECT_TRUE(store.remove(pairs[i].first, pairs[i].second).has_value());
  }
}

TEST(CredentialManager, RefusesWhatIsNotTextInsteadOfConvertingIt) {
  WindowsCredentialStore store;
  const std::string service = unique_service("refused");
  // Each value is either ill-formed under the strict UTF-8 rule or holds a NUL byte, and may not
  // pass as any argument.
  const std::string not_text[] = {std::string("a\0b", 3), "\xC3\x28", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF"};
  for (const auto& bad : not_text) {
    EXPECT_FALSE(store.write(service, "user", bad).has_value());
    EXPECT_FALSE(store.write(bad, "user", "secret").has_value());
    EXPECT_FALSE(store.read(service, bad).has_value());
    EXPECT_FALSE(store.remove(bad, "user").has_value());
  }
  EXPECT_EQ(store.read(service, "user").value(), std::nullopt) << "nothing was written";
}

TEST(UnicodeText, ConvertsStrictlyBothWays) {
  // The sample mixes two-byte, three-byte and four-byte UTF-8 forms; the last needs a surrogate
  // pair in UTF-16.
  EXPECT_EQ(utf8_to_wide("données ॐ 𝄞").value(), L"données ॐ 𝄞");
  EXPECT_EQ(wide_to_utf8(L"données ॐ 𝄞").value(), "données ॐ 𝄞");
  EXPECT_EQ(utf8_to_wide("\xC3\x28"), std::nullopt);
  // 0xD800 opens a surrogate pair; alone it has no UTF-8 form, so the conversion must fail rather
  // than substitute a character.
  EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), std::nullopt) << "a lone surrogate";
  // A drive path with backslashes and non-ASCII names survives the trip to a path object and back
  // unchanged.
  EXPECT_EQ(path_to_utf8(path_from_utf8("C:\\données\\é.db")), "C:\\données\\é.db");
  EXPECT_EQ(path_from_utf8("données").wstring(), L"données");
}

TEST(SystemErrors, MapToTheErrnoValuesTheStoresKnow) {
  const std::pair<std::uint32_t, int> cases[] = {
      {112, ENOSPC},  // ERROR_DISK_FULL
      {39, ENOSPC},   // ERROR_HANDLE_DISK_FULL
      {2, ENOENT},    {3, ENOENT},  {80, EEXIST}, {183, EEXIST}, {5, EACCES}, {32, EACCES}, {1234, EIO},
  };
  // Among these codes, 1234 matches no case of the switch and so checks the EIO default.
  for (const auto& [code, expected] : cases) EXPECT_EQ(errno_from_windows_error(code), expected) << code;
}

TEST(DataFolder, IsTheBundleBelowTheRoamingApplicationData) {
  wchar_t* roaming = nullptr;
  // The expected folder comes straight from the shell API, independent of default_data_dir; the
  // buffer it returns is freed with CoTaskMemFree once copied.
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming)));
  const fs::path expected = fs::path(roaming) / L"org.quillore.vorameline";
  CoTaskMemFree(roaming);
  EXPECT_EQ(default_data_dir("org.quillore.vorameline").value(), expected);
}

TEST(Files, LiveInFoldersWithNonAsciiNamesAndKeepTheirNames) {
  vorameline::testing::TempDir temp;
  const fs::path dir = temp.path() / path_from_utf8("données-ñ") / path_from_utf8("सूत्र");
  ASSERT_TRUE(ensure_dir(dir).has_value());
  {
    auto file = File::create_new(dir / path_from_utf8("é.bin"));
    ASSERT_TRUE(file.has_value());
    // The bytes include LF, CRLF and a NUL, which a text-mode write would alter or cut short.
    ASSERT_TRUE(file->write_all(bytes_of(std::string_view("a\nb\r\n\0c", 7))).has_value());
    ASSERT_TRUE(file->sync().has_value());
  }
  // create_new on a name that now exists fails with EEXIST instead of opening or truncating the
  // file.
  EXPECT_EQ(File::create_new(dir / path_from_utf8("é.bin")).error(), EEXIST);
  EXPECT_EQ(regular_files(dir).value(), std::vector<std::string>{"é.bin"});
  auto reader = File::open_read(dir / path_from_utf8("é.bin"));
  ASSERT_TRUE(reader.has_value());
  std::vector<std::uint8_t> read(16);
  // Reading from offset 2 into a 16-byte buffer returns the 5 remaining bytes of 7, byte for byte.
  EXPECT_EQ(read_at(reader->descriptor(), read, 2).value(), 5u) << "no newline translation";
  EXPECT_EQ(std::string(read.begin(), read.begin() + 5), std::string("b\r\n\0c", 5));
  EXPECT_EQ(descriptor_size(reader->descriptor()).value(), 7u);
}

TEST(Files, AnOpenFileIsStillReplacedAndRemoved) {
  vorameline::testing::TempDir temp;
  const fs::path target = temp.path() / "target", next = temp.path() / "next";
  ASSERT_TRUE(File::create_new(target)->write_all(bytes_of("old")).has_value());
  ASSERT_TRUE(File::create_new(next)->write_all(bytes_of("new!")).has_value());
  auto reader = File::open_read(target);
  ASSERT_TRUE(reader.has_value());
  // Under wine the open reader blocks the move, so the test checks the refusal there and then
  // drops the reader to let the later move through.
  if (under_wine()) {
    // There the move is refused as a value, and neither file is touched.
    EXPECT_EQ(replace_file(next, target).error(), EACCES);
    EXPECT_EQ(entry_info(target)->size, 3u);
    EXPECT_EQ(entry_info(next)->size, 4u);
    // Assigning an error destroys the File the reader held.
    reader = std::unexpected(0);
  }
  // Outside wine the reader is still open at this point.
  ASSERT_TRUE(replace_file(next, target).has_value()) << "a reader never blocks the replacing move";
  EXPECT_EQ(entry_info(target)->size, 4u);
  EXPECT_EQ(entry_info(next)->type, EntryType::missing);
  // A second reader is opened so the removal below runs against an open file.
  auto second = File::open_read(target);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(remove_file(target).has_value()) << "nor the removal";
  EXPECT_TRUE(remove_file(target).has_value()) << "a file already gone is success";
  EXPECT_EQ(File::open_read(temp.path() / "absent").error(), ENOENT);
}

TEST(Random, FillsLargeAndEmptyBuffers) {
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(fill_random(none).has_value());
  std::vector<std::uint8_t> a(4096), b(4096);
  ASSERT_TRUE(fill_random(a).has_value());
  ASSERT_TRUE(fill_random(b).has_value());
  // Two separate 4096-byte draws are expected to differ; buffers left unfilled would both stay
  // zero and compare equal.
  EXPECT_NE(a, b);
}

}  // namespace
