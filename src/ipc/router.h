#pragma once
// The command router: every door into the host (the window, the line protocol, tests) hands it
// a command name and its JSON arguments and gets back exactly one answer, with any channel
// messages before it, so each door behaves the same.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/json.h"

namespace vorameline::ipc {

using Json = vorameline::Json;
// Success value, or the rejection value the caller's promise receives.
using Answer = std::expected<Json, Json>;

// A door's side of one call: carries channel messages and the final answer to the caller.
// Calls may come from any thread; a door that needs its own thread marshals them itself.
class CallSink {
 public:
  virtual ~CallSink() = default;
  // `channel_argument` is the name of the argument that carried the channel ("onProgress").
  virtual void send(std::string_view channel_argument, const Json& message) = 0;
  virtual void finish(const Answer& answer) = 0;
};

// Handed to a command body; cheap to copy. Only the first finish() reaches the caller, and no
// message is sent after it.
class Reply {
 public:
  explicit Reply(std::shared_ptr<CallSink> sink);
  void send(std::string_view channel_argument, const Json& message) const;
  void finish(const Answer& answer) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// An argument the caller marked as a channel: {"$channel": <door's own id>}.
bool is_channel_argument(const Json& value);

using Handler = std::function<void(const Json& args, Reply reply)>;
using SyncHandler = std::function<Answer(const Json& args)>;

class Router {
 public:
  // Adds `name`; a body that answers later (on another thread) keeps its Reply until then.
  void add(std::string name, Handler handler);
  // Adds `name` with a body that answers before it returns.
  void add_sync(std::string name, SyncHandler handler);

  // Runs the command named exactly `name` (case-sensitive). Unknown names are refused with the
  // not-found message and no body runs. An exception escaping a body becomes a rejection.
  void invoke(std::string_view name, const Json& args, Reply reply) const;

  // The in-process door: runs the command and waits for its answer.
  struct Outcome {
    Answer answer;
    std::vector<std::pair<std::string, Json>> messages;  // (channel argument, message), in order
  };
  Outcome call(std::string_view name, const Json& args = Json::object()) const;

 private:
  std::map<std::string, Handler, std::less<>> table_;
};

// The refusal for a name that is not in the table.
std::string command_not_found_message(std::string_view name);

}  // namespace vorameline::ipc
