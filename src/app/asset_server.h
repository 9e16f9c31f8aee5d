#pragma once
// Answers the web view's requests for application paths from the embedded table.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/content_security_policy.h"
#include "app/embedded_assets.h"

namespace vorameline::app {

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type always among them
  std::string body;
};

// Borrows the table; it must outlive the server (the built-in one lives for the whole run).
class AssetServer {
 public:
  AssetServer(AssetTable table, PolicyOrigins origins) : table_(table), origins_(std::move(origins)) {}

  // `path` is the URL path without query or fragment. "/" is "/index.html"; a path without an
  // extension that names no file (the administration pages) is answered with "/index.html" too.
  AssetResponse serve(std::string_view path) const;
  // The files themselves, for what the host reads on its own (the page bridge).
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
  PolicyOrigins origins_;
};

}  // namespace vorameline::app
