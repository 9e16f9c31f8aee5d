#pragma once

#include <string_view>

namespace vorameline::app {

// The Content-Type served for a URL path, from its extension; unknown types are served as
// opaque bytes so that the web view never sniffs them into something executable.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace vorameline::app
