#pragma once
// Threads for command bodies that answer later. Every thread started here is joined before the
// object is gone, so a body never outlives what it was handed by reference.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorameline::app {

class TaskThreads {
 public:
  TaskThreads() = default;
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;
  ~TaskThreads();  // join_all()

  // Runs `task` on a thread of its own; threads whose task has ended are joined first.
  void start(std::function<void()> task);
  // Waits for every thread started so far.
  void join_all();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace vorameline::app
