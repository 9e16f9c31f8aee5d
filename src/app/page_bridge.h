#pragma once
// The page half of the bridge between the window and the command router: a script of the client
// build (apps/client/host/page-bridge.ts), embedded with the client's files but never served to
// the page. The window injects it as a user script, after one line that hands it the per-run key
// and the only origin allowed to see the bridge.

#include <expected>
#include <string>
#include <string_view>

#include "app/embedded_assets.h"

namespace vorameline::app {

inline constexpr std::string_view kPageBridgePath = "/host/page-bridge.js";

// `globalThis.__VORAMELINE_BRIDGE_CONFIG__ = {"key": …, "origin": …};` then the embedded script.
// Fails when the script is missing from `assets` or `invoke_key` is not lower-case hex.
std::expected<std::string, std::string> page_bridge_script(const AssetTable& assets, std::string_view invoke_key,
                                                           std::string_view origin);

}  // namespace vorameline::app
