#pragma once
// The program's command table: every command the client layer may invoke. Each subsystem's
// commands are registered by its own unit (vault_commands.h, resource_commands.h,
// download_commands.h, session_commands.h); each decodes its arguments, obtains the state it
// needs and calls one function of the owning subsystem.

#include "app/managed_state.h"
#include "ipc/router.h"

namespace vorameline::app {

// Fills `router` with the whole table. `state` must outlive the router.
void register_commands(ipc::Router& router, ManagedState& state);

}  // namespace vorameline::app
