#pragma once
// Files as the stores use them: C runtime descriptors owned by RAII handles, errors as errno values
// (each store maps them to its own kinds; on Windows the system's codes are translated to them),
// and replacing moves that survive a crash. On Windows every file is opened with full sharing, so
// that, as on Linux, an open file never stops another from being renamed or deleted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorameline::platform {

// Owns a descriptor; closes it on destruction.
class File {
 public:
  // Creates `path` for writing, private to the user; fails (EEXIST) if it already exists.
  static std::expected<File, int> create_new(const std::filesystem::path& path);
  static std::expected<File, int> open_read(const std::filesystem::path& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Writes every byte (retrying short writes and interruptions).
  std::expected<void, int> write_all(std::span<const std::uint8_t> bytes);
  // Flushes the file's data and metadata to the disk.
  std::expected<void, int> sync();
  int descriptor() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int release();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Reads up to `buffer.size()` bytes at `offset`, the descriptor's position untouched; 0 at the end.
std::expected<std::size_t, int> read_at(int descriptor, std::span<std::uint8_t> buffer, std::uint64_t offset);

// The current size of an open file.
std::expected<std::uint64_t, int> descriptor_size(int descriptor);

// Flushes a folder's entries (a rename or creation in it) to the disk.
std::expected<void, int> sync_directory(const std::filesystem::path& dir);

// Moves `from` onto `to` in one step (same file system), then flushes the folder of `to`.
std::expected<void, int> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file; a file already gone is success.
std::expected<void, int> remove_file(const std::filesystem::path& path);

// What stands at a path, links not followed (a link is `other`).
enum class EntryType { missing, directory, regular, other };
struct EntryInfo {
  EntryType type = EntryType::missing;
  std::uint64_t size = 0;  // of a regular file
};
std::expected<EntryInfo, int> entry_info(const std::filesystem::path& path);
inline std::expected<EntryType, int> entry_type(const std::filesystem::path& path) {
  auto info = entry_info(path);
  if (!info) return std::unexpected(info.error());
  return info->type;
}

// The names of the regular files directly in `dir` (links and folders are not files here).
std::expected<std::vector<std::string>, int> regular_files(const std::filesystem::path& dir);

// A folder private to the user: created one level deep when missing; an existing one must be a
// real folder, not a link or a file (ENOTDIR otherwise).
std::expected<void, int> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace vorameline::platform
