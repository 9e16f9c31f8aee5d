#pragma once
// What can go wrong with a stored resource, and the French message each command answers.

#include <string>

namespace vorameline::media_crypto {

enum class ResourceErrorKind {
  root_key_store_unavailable,
  root_key_missing,
  root_key_invalid,
  metadata_invalid,
  resource_missing,
  resource_incomplete,
  resource_corrupt,
  chunk_missing,
  upload_missing,
  source_too_large,
  storage_unavailable,
  storage_full,
};

std::string message(ResourceErrorKind kind);

// A file-system failure: no space left → storage_full; anything else → storage_unavailable.
// (Callers decide first what "not found" or a short read mean for them.)
ResourceErrorKind from_errno(int error_number);

}  // namespace vorameline::media_crypto
