/*
 * Registers the vault, resource, download and session commands on one router, with each unit
 * adding its own commands against the shared state.
 */
#include "app/command_table.h"

#include "app/download_commands.h"
#include "app/resource_commands.h"
#include "app/session_commands.h"
#include "app/vault_commands.h"

namespace vorameline::app {

void register_commands(ipc::Router& router, ManagedState& state) {
  register_vault_commands(router, state);
  register_resource_commands(router, state);
  register_download_commands(router, state);
  register_session_commands(router, state);
}

}  // namespace vorameline::app
