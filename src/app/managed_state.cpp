/*
 * On destruction, downloads close before the task threads are joined.
 */
#include "app/managed_state.h"

namespace vorameline::app {

ManagedState::~ManagedState() {
  downloads.close();
  tasks.join_all();
}

}  // namespace vorameline::app
