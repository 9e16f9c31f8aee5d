#include "app/page_bridge.h"

#include "ipc/json.h"

namespace vorameline::app {

std::expected<std::string, std::string> page_bridge_script(const AssetTable& assets, std::string_view invoke_key,
                                                           std::string_view origin) {
  if (invoke_key.empty() || invoke_key.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return std::unexpected(std::string("the invoke key is not lower-case hex"));
  const EmbeddedAsset* asset = assets.find(kPageBridgePath);
  if (!asset) return std::unexpected(std::string(kPageBridgePath) + " is not among the embedded files");
  auto script = assets.contents(*asset);
  if (!script) return std::unexpected(std::string(kPageBridgePath) + " does not decompress");
  // Written as JSON, which leaves no text of either value where the script could read it as code.
  Json config = Json::object();
  config["key"] = invoke_key;
  config["origin"] = origin;
  return "globalThis.__VORAMELINE_BRIDGE_CONFIG__ = " + config.dump() + ";\n" + *script;
}

}  // namespace vorameline::app
