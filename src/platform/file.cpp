/*
 * Implements the file helpers with POSIX calls, reporting each failure as its errno. A File owns
 * one descriptor, and a moved-from File holds -1 so only the new owner closes it. Descriptors are
 * opened with O_CLOEXEC so they are not inherited across exec. replace_file pairs a rename with a
 * folder flush so the move persists after a crash.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace vorameline::platform {

std::expected<File, int> File::create_new(const std::filesystem::path& path) {
  // O_EXCL makes creation fail with EEXIST if anything, even a link, stands at the path; mode 0600
  // limits the file to its owner.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno);
  return File(fd);
}

std::expected<File, int> File::open_read(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return File(fd);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Closes the current descriptor before taking the other's; the self-move check keeps it from
// closing its own.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int File::release() { return std::exchange(fd_, -1); }

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, int> File::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    // A short write advances the span: of 10 bytes, a return of 4 leaves the last 6 for the next
    // loop.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, int> File::sync() {
  if (::fsync(fd_) != 0) return std::unexpected(errno);
  return {};
}

std::expected<std::size_t, int> read_at(int descriptor, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  ssize_t n = ::pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(offset));
  if (n < 0) return std::unexpected(errno);
  return static_cast<std::size_t>(n);
}

std::expected<std::uint64_t, int> descriptor_size(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::unexpected(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<void, int> sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  int result = ::fsync(fd);
  // errno is saved before close, which could overwrite it.
  int error = errno;
  ::close(fd);
  if (result != 0) return std::unexpected(error);
  return {};
}

std::expected<void, int> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
  // A failed flush is reported even though the rename has already taken place.
  return sync_directory(to.parent_path());
}

std::expected<void, int> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

std::expected<EntryInfo, int> entry_info(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // A missing path yields the default EntryInfo, of type missing, not an error.
    if (errno == ENOENT) return EntryInfo{};
    return std::unexpected(errno);
  }
  if (S_ISDIR(info.st_mode)) return EntryInfo{EntryType::directory, 0};
  if (S_ISREG(info.st_mode)) return EntryInfo{EntryType::regular, static_cast<std::uint64_t>(info.st_size)};
  return EntryInfo{EntryType::other, 0};
}

std::expected<std::vector<std::string>, int> regular_files(const std::filesystem::path& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) return std::unexpected(errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, so errno is reset before each call and
  // only a failure leaves it nonzero. An entry whose type cannot be read is skipped.
  errno = 0;
  while (dirent* entry = ::readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto type = entry_type(dir / name);
    if (type && *type == EntryType::regular) names.push_back(std::move(name));
    errno = 0;
  }
  int error = errno;
  ::closedir(handle);
  if (error != 0) return std::unexpected(error);
  return names;
}

std::expected<void, int> ensure_private_dir(const std::filesystem::path& dir) {
  auto type = entry_type(dir);
  if (!type) return std::unexpected(type.error());
  // An existing folder is accepted as it is; its mode is not changed.
  if (*type == EntryType::directory) return {};
  if (*type != EntryType::missing) return std::unexpected(ENOTDIR);
  // mkdir creates one level only, so a missing parent fails with ENOENT.
  if (::mkdir(dir.c_str(), 0700) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace vorameline::platform
