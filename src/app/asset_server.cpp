/*
 * Turns a request path into an embedded file's response. "/" becomes "/index.html", paths holding
 * ".." or a NUL are refused, and the page bridge path is hidden. An unknown path without an
 * extension gets the index shell. The found entry is unpacked and sent with its type, nosniff and
 * no-cache headers, plus a content-security policy when it is HTML.
 */
#include "app/asset_server.h"

#include "app/page_bridge.h"

namespace vorameline::app {

namespace {
// True when the last dot comes after the last slash: "/static/logo.png" is true, while
// "/admin/icons" and "/a.b/c" are false.
bool has_extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

AssetResponse plain(int status, std::string body) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}}, std::move(body)};
}
}  // namespace

AssetResponse AssetServer::serve(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return plain(400, "Bad Request");
  // The host injects the bridge itself; the page has no use for it.
  if (path == kPageBridgePath) return plain(404, "Not Found");
  const EmbeddedAsset* asset = table_.find(path);
  // Only paths without an extension fall back, so "/admin" gets the shell while "/missing.js"
  // stays 404.
  if (!asset && !has_extension(path)) asset = table_.find("/index.html");
  if (!asset) return plain(404, "Not Found");

  auto body = table_.contents(*asset);
  if (!body) return plain(500, "Internal Server Error");

  AssetResponse response;
  response.headers = {{"Content-Type", std::string(asset->mime_type)},
                      {"X-Content-Type-Options", "nosniff"},
                      {"Cache-Control", "no-cache"}};
  if (asset->mime_type.starts_with("text/html"))
    response.headers.emplace_back("Content-Security-Policy", content_security_policy(origins_, asset->script_hashes));
  response.body = std::move(*body);
  return response;
}

}  // namespace vorameline::app
