#pragma once
// For tests of commands that answer later: a door's side of one call that keeps what the call
// sends and lets the test wait (bounded) for its first channel message.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "ipc/router.h"

namespace vorameline::ipc::testing {

class RecordingSink final : public CallSink {
 public:
  void send(std::string_view, const Json& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    changed_.notify_all();
  }
  void finish(const Answer& answer) override {
    std::lock_guard lock(mutex_);
    answer_ = answer;
    changed_.notify_all();
  }
  // False when no message came within 30 s.
  bool wait_for_message() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !messages_.empty(); });
  }
  std::optional<Answer> answer() {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
  std::optional<Answer> answer_;
};

}  // namespace vorameline::ipc::testing
