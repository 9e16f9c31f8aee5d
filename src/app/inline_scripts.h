#pragma once
// Finds the inline scripts of an HTML file so that the policy can allow exactly them.

#include <string>
#include <string_view>
#include <vector>

namespace vorameline::app {

// The "'sha256-<base64>'" source of each inline <script> (one without a src attribute), in
// document order, hashing the exact text between the tags.
std::vector<std::string> inline_script_hashes(std::string_view html);

}  // namespace vorameline::app
