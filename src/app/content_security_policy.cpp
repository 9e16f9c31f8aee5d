#include "app/content_security_policy.h"

namespace vorameline::app {

std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  auto host_end = url.find_first_of("/?#", scheme_end + 3);
  auto origin = url.substr(0, host_end);
  if (origin.size() == scheme_end + 3) return {};
  return std::string(origin);
}

std::string content_security_policy(const PolicyOrigins& origins, std::string_view script_hashes) {
  const std::string backend = origin_of(origins.backend_url);
  std::string socket;
  if (backend.starts_with("https://")) socket = "wss://" + backend.substr(8);
  else if (backend.starts_with("http://")) socket = "ws://" + backend.substr(7);
  auto with = [](std::string list, const std::string& extra) {
    if (!extra.empty()) list += " " + extra;
    return list;
  };
  // Media may stream from the backend's signed URLs; "https:" already covers a hosted backend,
  // a loopback backend in development is plain http and is named on its own.
  const std::string media_backend = backend.starts_with("https://") ? "" : backend;

  std::string policy;
  auto directive = [&policy](std::string_view name, const std::string& sources) {
    if (!policy.empty()) policy += "; ";
    policy.append(name).append(" ").append(sources);
  };
  directive("default-src", "'self'");
  directive("script-src", with("'self'", std::string(script_hashes)));
  directive("base-uri", "'self'");
  directive("object-src", "'none'");
  directive("frame-ancestors", "'none'");
  // blob: lets the PDF viewer read a personal PDF from an object URL made from the page's own bytes.
  directive("connect-src", with(with("'self' blob:", backend), socket));
  directive("img-src", with("'self' data: blob:", backend));
  directive("style-src", "'self' 'unsafe-inline'");
  directive("font-src", "'self'");
  directive("media-src", with(with("'self' blob: https:", media_backend), origin_of(origins.media_origin)));
  directive("frame-src", origin_of(origins.video_embed_origin).empty() ? "'none'" : origin_of(origins.video_embed_origin));
  directive("worker-src", "'self' blob:");
  directive("form-action", "'self'");
  return policy;
}

}  // namespace vorameline::app
