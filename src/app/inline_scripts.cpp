/*
 * Scans HTML without regard to case for script elements and returns a 'sha256-<base64>' source for
 * each one that has no src attribute. Each hash covers the original-case text between the opening
 * tag's '>' and the next closing tag. Offsets are found in a lowered copy and then used to index
 * the original text, which works because lowering keeps the length unchanged.
 */
#include "app/inline_scripts.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace vorameline::app {

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool has_src_attribute(std::string_view tag) {
  std::string attrs = lower(tag);
  // A match counts only when whitespace comes before it and '=' comes after it, with optional
  // spaces in between. So data-src="x" and a bare word src are not taken for the attribute.
  for (std::size_t at = attrs.find("src"); at != std::string::npos; at = attrs.find("src", at + 1)) {
    bool starts_word = at > 0 && std::isspace(static_cast<unsigned char>(attrs[at - 1]));
    std::size_t after = at + 3;
    while (after < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[after]))) ++after;
    if (starts_word && after < attrs.size() && attrs[after] == '=') return true;
  }
  return false;
}

std::string sha256_source(std::string_view script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  // Base64 of 32 bytes takes 4 * 11 = 44 characters; the extra byte holds the terminator that
  // EVP_EncodeBlock writes.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}
}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> hashes;
  const std::string lowered = lower(html);
  std::size_t pos = 0;
  while ((pos = lowered.find("<script", pos)) != std::string::npos) {
    std::size_t tag_end = lowered.find('>', pos);
    // An unterminated tag or an unclosed script ends the scan; scripts found earlier keep their
    // hashes.
    if (tag_end == std::string::npos) break;
    std::size_t close = lowered.find("</script", tag_end);
    if (close == std::string::npos) break;
    std::string_view tag = html.substr(pos + 7, tag_end - pos - 7);
    if (!has_src_attribute(tag)) hashes.push_back(sha256_source(html.substr(tag_end + 1, close - tag_end - 1)));
    pos = close + 8;
  }
  return hashes;
}

}  // namespace vorameline::app
