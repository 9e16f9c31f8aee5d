/*
 * Resolves the data folder from environment variables and creates it with POSIX calls, giving each
 * folder it creates mode 0700.
 */
#include "platform/data_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vorameline::platform {
namespace fs = std::filesystem;

namespace {
// An unset variable reads as empty, so unset and empty values are handled alike.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}
}  // namespace

std::expected<fs::path, std::string> default_data_dir(std::string_view bundle_id) {
  // The XDG rules say a relative value is invalid and must be ignored.
  if (fs::path xdg = env("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) return xdg / bundle_id;
  if (fs::path home = env("HOME"); !home.empty() && home.is_absolute())
    return home / ".local" / "share" / bundle_id;
  return std::unexpected(std::string("le dossier de données de l’application est introuvable"));
}

std::expected<void, std::string> ensure_dir(const fs::path& dir) {
  std::error_code ec;
  fs::path partial;
  // Walks the path one component at a time, so "/a/b" tries "/", then "/a", then "/a/b". EEXIST is
  // tolerated, and a file in the middle makes the next mkdir fail with ENOTDIR.
  for (const auto& part : dir) {
    partial /= part;
    if (fs::is_directory(partial, ec)) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("impossible de créer le dossier " + partial.string() + " : " + std::strerror(errno));
  }
  // Catches a last component that exists as a file, which mkdir reported only as EEXIST.
  if (!fs::is_directory(dir, ec)) return std::unexpected(dir.string() + " n’est pas un dossier");
  return {};
}

}  // namespace vorameline::platform
