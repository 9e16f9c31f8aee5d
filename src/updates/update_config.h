#pragma once
// What the updater needs to know about this build and where it may write.

#include <filesystem>
#include <string>

namespace vorameline::updates {

struct UpdateConfig {
  std::string endpoint;         // address of the release manifest: HTTPS, or plain http on this machine
  std::string public_key;       // minisign public key file as one Base64 text (or the bare key line)
  std::string target;           // the manifest's platform entry for this build, e.g. "linux-x86_64"
  std::string current_version;  // the running version, e.g. "0.16.3"
  std::filesystem::path install_dir;  // where verified installers are written before they start
};

// The build's settings, with installers written to `data_dir`/updates.
UpdateConfig build_update_config(const std::filesystem::path& data_dir);

}  // namespace vorameline::updates
