#pragma once
// The encrypted resource store's commands, each argument a `request` record:
//   resource_inspect, resource_verify {accountId, resourceId}  → the inspection
//   resource_begin_import  {accountId, descriptor: {resourceId, version, mimeType, byteSize, sha256}}
//                                                              → {uploadId, chunkSize}
//   resource_append_import {uploadId, bytes}                   → null (bytes: integers 0–255, or raw bytes
//                                                                 from the binary door; at most one chunk)
//   resource_finish_import {uploadId}                          → the inspection
//   resource_abort_import  {uploadId}                          → null
//   resource_read_chunk    {accountId, resourceId, chunkIndex} → the chunk's bytes
//   resource_remove        {accountId, resourceId}             → null
//   resource_media_url     {accountId, resourceId}             → the URL the window's media elements
//                                                                 play the stored copy from

#include "app/managed_state.h"
#include "ipc/router.h"

namespace vorameline::app {

// `state` must outlive the router.
void register_resource_commands(ipc::Router& router, ManagedState& state);

}  // namespace vorameline::app
