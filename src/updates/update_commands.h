#pragma once
// The updater's commands:
//   plugin:updater|check                 {timeout?, headers?}           → null or the update handle
//   plugin:updater|download              {rid, onEvent, timeout?, headers?} → id of the verified bytes
//   plugin:updater|install               {updateRid, bytesRid}          → null, then the program ends
//   plugin:updater|download_and_install  {rid, onEvent, timeout?, headers?} → null, then the program ends
//   plugin:resources|close               {rid}                          → null
// `headers` is a list of [name, value] pairs; `onEvent` receives {"event":"Started","data":{…}},
// {"event":"Progress","data":{"chunkLength"}} per piece, then {"event":"Finished"}.

#include "ipc/router.h"
#include "updates/update_service.h"

namespace vorameline::updates {

// `service` must outlive the router.
void register_update_commands(ipc::Router& router, UpdateService& service);

}  // namespace vorameline::updates
