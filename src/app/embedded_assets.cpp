/*
 * Looks up embedded files by path with a binary search over entries sorted by path, then
 * Brotli-decompresses one from the shared blob into a string of its recorded size.
 */
#include "app/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vorameline::app {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // The entries must be sorted by path for lower_bound to work; a path that is not present gives
  // nullptr.
  auto it = std::ranges::lower_bound(entries, path, {}, &EmbeddedAsset::path);
  return (it != entries.end() && it->path == path) ? &*it : nullptr;
}

std::optional<std::string> AssetTable::contents(const EmbeddedAsset& asset) const {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  auto* target = reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(asset.compressed_size, blob + asset.offset, &decoded, target) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.size)
    return std::nullopt;
  return out;
}

}  // namespace vorameline::app
