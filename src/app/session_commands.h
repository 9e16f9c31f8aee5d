#pragma once
// The member's session and the program's own run:
//   desktop_auth_storage_get    {request: {key}}        → the stored value or null
//   desktop_auth_storage_set    {request: {key, value}} → null
//   desktop_auth_storage_remove {request: {key}}        → null
//   open_external_link          {request: {url}}        → null once the browser has it
//   restart_application                                 → never answers: the program starts again

#include "app/managed_state.h"
#include "ipc/router.h"

namespace vorameline::app {

// `state` must outlive the router.
void register_session_commands(ipc::Router& router, ManagedState& state);

}  // namespace vorameline::app
