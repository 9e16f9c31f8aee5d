#pragma once
// JSON shapes of the resource store's answers as the client receives them (camelCase, fixed
// key order, absent values as null).

#include "ipc/json.h"
#include "resource_store/resource_store.h"

namespace vorameline::app::resource_codec {

// {resourceId, version, mimeType, byteSize, sha256, state, chunkSize, chunkCount}
Json encode(const resource_store::Inspection& inspection);
// {uploadId, chunkSize}
Json encode(const resource_store::BeginResult& begun);

}  // namespace vorameline::app::resource_codec
