#pragma once
// The command router: every door into the host (the window, tests) hands it a command name and
// its JSON arguments and gets back exactly one answer, so each door behaves the same.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vorameline::ipc {

using Json = nlohmann::json;
// Success value, or the rejection value the caller's promise receives.
using Answer = std::expected<Json, Json>;
using Handler = std::function<Answer(const Json& args)>;

class Router {
 public:
  // Adds `name` to the table; a second registration of the same name replaces the first.
  void add(std::string name, Handler handler);
  // Runs the command named exactly `name` (case-sensitive). Unknown names are refused with
  // the not-found message and no body runs.
  Answer invoke(std::string_view name, const Json& args) const;

 private:
  std::map<std::string, Handler, std::less<>> table_;
};

// The refusal for a name that is not in the table.
std::string command_not_found_message(std::string_view name);

}  // namespace vorameline::ipc
