/*
 * Implements the command router and the Reply handle its command bodies answer through. Copies of
 * a Reply share one State, so a mutex-guarded finished flag lets only the first finish reach the
 * sink and drops any message sent after it. invoke looks the name up, answers unknown names
 * itself, and turns a std::exception thrown by a body into a rejection. call runs invoke with a
 * WaitingSink and blocks until some copy of the Reply finishes.
 */
#include "ipc/router.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace vorameline::ipc {

struct Reply::State {
  std::mutex mutex;
  bool finished = false;
  std::shared_ptr<CallSink> sink;
};

Reply::Reply(std::shared_ptr<CallSink> sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Reply::send(std::string_view channel_argument, const Json& message) const {
  std::lock_guard lock(state_->mutex);
  // The lock is held across the sink call, so a send cannot interleave with a concurrent finish.
  if (!state_->finished) state_->sink->send(channel_argument, message);
}

void Reply::finish(const Answer& answer) const {
  std::lock_guard lock(state_->mutex);
  if (state_->finished) return;
  state_->finished = true;
  state_->sink->finish(answer);
}

bool is_channel_argument(const Json& value) { return value.is_object() && value.contains("$channel"); }

std::string command_not_found_message(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

// Adding an existing name replaces its handler.
void Router::add(std::string name, Handler handler) { table_.insert_or_assign(std::move(name), std::move(handler)); }

void Router::add_sync(std::string name, SyncHandler handler) {
  add(std::move(name), [handler = std::move(handler)](const Json& args, Reply reply) { reply.finish(handler(args)); });
}

void Router::invoke(std::string_view name, const Json& args, Reply reply) const {
  // The std::less<> comparator lets the table be searched with the string_view directly.
  auto it = table_.find(name);
  if (it == table_.end()) {
    reply.finish(std::unexpected(Json(command_not_found_message(name))));
    return;
  }
  // No exception may cross into a door's event loop: an unexpected one becomes a rejection.
  try {
    it->second(args, reply);
  } catch (const std::exception& error) {
    // If the body already finished before throwing, this rejection is dropped by Reply.
    reply.finish(std::unexpected(Json(std::string("erreur interne : ") + error.what())));
  }
}

namespace {
class WaitingSink final : public CallSink {
 public:
  void send(std::string_view channel_argument, const Json& message) override {
    std::lock_guard lock(mutex_);
    outcome_.messages.emplace_back(std::string(channel_argument), message);
  }
  void finish(const Answer& answer) override {
    std::lock_guard lock(mutex_);
    outcome_.answer = answer;
    done_ = true;
    cv_.notify_all();
  }
  Router::Outcome wait() {
    std::unique_lock lock(mutex_);
    // Blocks until some Reply copy calls finish. A body that never finishes leaves call waiting
    // forever.
    cv_.wait(lock, [this] { return done_; });
    return std::move(outcome_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  Router::Outcome outcome_{Json(), {}};
};
}  // namespace

Router::Outcome Router::call(std::string_view name, const Json& args) const {
  // Held through shared ownership, so Reply copies a body keeps for later can still reach the sink
  // after call returns.
  auto sink = std::make_shared<WaitingSink>();
  invoke(name, args, Reply(sink));
  return sink->wait();
}

}  // namespace vorameline::ipc
