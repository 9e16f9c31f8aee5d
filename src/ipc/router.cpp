#include "ipc/router.h"

#include <exception>

namespace vorameline::ipc {

std::string command_not_found_message(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

void Router::add(std::string name, Handler handler) { table_.insert_or_assign(std::move(name), std::move(handler)); }

Answer Router::invoke(std::string_view name, const Json& args) const {
  auto it = table_.find(name);
  if (it == table_.end()) return std::unexpected(Json(command_not_found_message(name)));
  // No exception may cross into the window's event loop: an unexpected one becomes a rejection.
  try {
    return it->second(args);
  } catch (const std::exception& error) {
    return std::unexpected(Json(std::string("erreur interne : ") + error.what()));
  }
}

}  // namespace vorameline::ipc
