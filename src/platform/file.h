#pragma once
// Files as the stores use them: POSIX descriptors owned by RAII handles, errors as errno values
// (each store maps them to its own kinds), and replacing moves that survive a crash.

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

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Flushes a folder's entries (a rename or creation in it) to the disk.
std::expected<void, int> sync_directory(const std::filesystem::path& dir);

// Moves `from` onto `to` in one step (same file system), then flushes the folder of `to`.
std::expected<void, int> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file; a file already gone is success.
std::expected<void, int> remove_file(const std::filesystem::path& path);

// What stands at a path, links not followed (a link is `other`).
enum class EntryType { missing, directory, regular, other };
std::expected<EntryType, int> entry_type(const std::filesystem::path& path);

// The names of the regular files directly in `dir` (links and folders are not files here).
std::expected<std::vector<std::string>, int> regular_files(const std::filesystem::path& dir);

// A folder private to the user: created one level deep when missing; an existing one must be a
// real folder, not a link or a file (ENOTDIR otherwise).
std::expected<void, int> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace vorameline::platform
