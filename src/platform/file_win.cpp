/*
 * Implements the platform file layer on Win32. Files are opened as native handles and then wrapped
 * in C runtime descriptors, so File and the free functions all pass one integer descriptor, and
 * each operation turns it back into a handle for its Win32 call. Win32 error codes are turned into
 * errno values by errno_from_windows_error. Entries are classed without following links or
 * junctions, and the private-folder check relies on that classing.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <utility>

#include "platform/windows_system.h"

namespace vorameline::platform {

namespace {

// Other openers may read, write or delete the file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int last_error() { return errno_from_windows_error(GetLastError()); }

// Gives the Win32 handle behind a descriptor; the descriptor keeps ownership of it.
HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

std::expected<int, int> open_descriptor(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                        int flags) {
  HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  // From here the descriptor owns the handle: closing one closes the other.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  // No descriptor took the handle, so it is closed here, and the failure is reported as EMFILE
  // whatever its cause.
  if (fd < 0) {
    CloseHandle(handle);
    return std::unexpected(EMFILE);
  }
  return fd;
}

}  // namespace

std::expected<File, int> File::create_new(const std::filesystem::path& path) {
  // CREATE_NEW fails when anything already exists at the path, so an existing file is never
  // overwritten.
  auto fd = open_descriptor(path, GENERIC_WRITE, CREATE_NEW, 0);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, int> File::open_read(const std::filesystem::path& path) {
  auto fd = open_descriptor(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

// The moved-from File is left holding -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The descriptor held now is closed before the other's is taken; moving a File into itself
    // changes nothing.
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Hands the descriptor to the caller, who must close it; this File then closes nothing.
int File::release() { return std::exchange(fd_, -1); }

File::~File() {
  if (fd_ >= 0) _close(fd_);
}

std::expected<void, int> File::write_all(std::span<const std::uint8_t> bytes) {
  HANDLE handle = handle_of(fd_);
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so each call is capped at 0x40000000 bytes (1 GiB); a 3 GiB
    // span takes three calls, and a short write resumes after the bytes actually written.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_error());
    bytes = bytes.subspan(written);
  }
  return {};
}

std::expected<void, int> File::sync() {
  if (!FlushFileBuffers(handle_of(fd_))) return std::unexpected(last_error());
  return {};
}

std::expected<std::size_t, int> read_at(int descriptor, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  // A positioned read: the OVERLAPPED offset tells ReadFile where to start, split into 32-bit
  // halves, so offset 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // One call reads at most 1 GiB, so the count returned may be smaller than the buffer.
  const DWORD chunk = buffer.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(buffer.size());
  DWORD got = 0;
  if (!ReadFile(handle_of(descriptor), buffer.data(), chunk, &got, &at)) {
    // Reading at or past the end reports ERROR_HANDLE_EOF, which becomes a count of 0, not an
    // error.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(last_error());
  }
  return static_cast<std::size_t>(got);
}

std::expected<std::uint64_t, int> descriptor_size(int descriptor) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(descriptor), &size)) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

// A replacing move with MOVEFILE_WRITE_THROUGH has reached the disk when it returns: the folder
// needs no flush of its own (and Windows cannot open one for flushing).
std::expected<void, int> sync_directory(const std::filesystem::path&) { return {}; }

// Replaces any file already at `to`; MOVEFILE_WRITE_THROUGH makes the call return only once the
// move is flushed.
std::expected<void, int> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(last_error());
  return {};
}

std::expected<void, int> remove_file(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) {
    const int error = last_error();
    // A file that is already gone counts as removed, so removing it twice succeeds.
    if (error != ENOENT) return std::unexpected(error);
  }
  return {};
}

std::expected<EntryInfo, int> entry_info(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const int error = last_error();
    // A missing path is returned as a value, the default EntryInfo, not as an error.
    if (error == ENOENT) return EntryInfo{};
    return std::unexpected(error);
  }
  // A link or junction is not followed, as lstat would not.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryInfo{EntryType::other, 0};
  // Checked only after the reparse test, so a link to a folder is classed as other, as the tests
  // expect.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryInfo{EntryType::directory, 0};
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryInfo{EntryType::other, 0};
  // The size is rebuilt from its two 32-bit halves: high 1 and low 5 give 4294967301 bytes.
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return EntryInfo{EntryType::regular, size};
}

std::expected<std::vector<std::string>, int> regular_files(const std::filesystem::path& dir) {
  WIN32_FIND_DATAW found{};
  // The pattern "*" matches every name, including "." and "..", which the folder test below skips.
  HANDLE search = FindFirstFileW((dir / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  std::vector<std::string> names;
  int error = 0;
  do {
    const DWORD attributes = found.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) continue;
    // A name that is not valid UTF-16 cannot be one of ours: it is skipped, not mangled.
    if (auto name = wide_to_utf8(found.cFileName)) names.push_back(std::move(*name));
  } while (FindNextFileW(search, &found));
  // The loop ends when FindNextFileW fails, and only ERROR_NO_MORE_FILES means the listing is
  // complete. The error is read before FindClose can overwrite it.
  if (GetLastError() != ERROR_NO_MORE_FILES) error = last_error();
  FindClose(search);
  if (error != 0) return std::unexpected(error);
  return names;
}

std::expected<void, int> ensure_private_dir(const std::filesystem::path& dir) {
  // The folders below the user's profile are private to the user by inheritance.
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  // Any failure other than an existing entry, such as a missing parent, is returned; parents are
  // never created.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected(last_error());
  // Something stands there: only a real folder will do.
  auto type = entry_type(dir);
  if (!type) return std::unexpected(type.error());
  // A link to a folder is classed as other, so it is refused with ENOTDIR just like a file.
  return *type == EntryType::directory ? std::expected<void, int>() : std::unexpected(ENOTDIR);
}

}  // namespace vorameline::platform
