/*
 * Windows versions of the data folder functions, built on the known folder API and
 * std::filesystem.
 */
#include "platform/data_dir.h"

#include <shlobj.h>
#include <windows.h>

#include <memory>

#include "platform/utf8.h"

namespace vorameline::platform {
namespace fs = std::filesystem;

namespace {
struct TaskMemoryFree {
  void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
}  // namespace

std::expected<fs::path, std::string> default_data_dir(std::string_view bundle_id) {
  wchar_t* raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  // The buffer is wrapped before the result is checked, so it is freed whether or not the call
  // succeeded.
  std::unique_ptr<wchar_t, TaskMemoryFree> roaming(raw);
  if (FAILED(result) || !roaming) return std::unexpected(std::string("le dossier de données de l’application est introuvable"));
  return fs::path(roaming.get()) / path_from_utf8(bundle_id);
}

std::expected<void, std::string> ensure_dir(const fs::path& dir) {
  // No modes to set: below the user's profile a new folder is private to the user by inheritance.
  std::error_code ec;
  fs::create_directories(dir, ec);
  // An error is forgiven when the folder exists anyway, for instance if another process created it
  // meanwhile.
  if (ec && !fs::is_directory(dir))
    return std::unexpected("impossible de créer le dossier " + path_to_utf8(dir) + " : " + ec.message());
  // Confirms that what stands at dir is a folder.
  if (!fs::is_directory(dir, ec)) return std::unexpected(path_to_utf8(dir) + " n’est pas un dossier");
  return {};
}

}  // namespace vorameline::platform
