/*
 * Fills an UpdateConfig from the build's compiled-in settings, placing installers in the updates
 * folder under the given data directory.
 */
#include "updates/update_config.h"

#include "updates/update_build_config.h"

namespace vorameline::updates {

UpdateConfig build_update_config(const std::filesystem::path& data_dir) {
  return UpdateConfig{build::kEndpoint, build::kPublicKey, build::kTarget, build::kCurrentVersion,
                      data_dir / "updates"};
}

}  // namespace vorameline::updates
