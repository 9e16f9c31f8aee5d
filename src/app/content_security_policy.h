#pragma once
// The content-security policy under which the client layer runs.

#include <string>
#include <string_view>

namespace vorameline::app {

struct PolicyOrigins {
  std::string backend_url;         // base URL of the backend the client talks to
  std::string video_embed_origin;  // HTTPS origin of the reader's video embed player
  std::string media_origin;        // the window's media door on the loopback interface; empty without one
};

// The policy attached to an HTML answer; `script_hashes` are the "'sha256-…'" sources of that
// file's inline scripts (space-separated, may be empty).
std::string content_security_policy(const PolicyOrigins& origins, std::string_view script_hashes);

// "scheme://host[:port]" of an absolute URL, or empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace vorameline::app
