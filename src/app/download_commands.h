#pragma once
// Downloads into the resource store, and the saved job list:
//   download_resource_to_store {request: {transferId, accountId, resourceId, version, mimeType, byteSize,
//                               sha256, accessUrl}, onProgress: channel} → the inspection; the channel
//                               receives {state, receivedBytes, totalBytes}; a failure is {code, message, retryable}
//   download_cancel_transfer   {request: {transferId}}                → null
//   download_jobs_load                                                → the saved list
//   download_jobs_save         {jobs}                                 → null

#include "app/managed_state.h"
#include "ipc/router.h"

namespace vorameline::app {

// `state` must outlive the router.
void register_download_commands(ipc::Router& router, ManagedState& state);

}  // namespace vorameline::app
