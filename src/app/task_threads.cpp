/*
 * Runs each task on a thread of its own, paired with a shared flag the thread sets when its task
 * returns. start joins threads whose flag is set before adding a new one, so finished threads do
 * not pile up. join_all waits for the rest, and the destructor calls it, so no thread outlives the
 * object.
 */
#include "app/task_threads.h"

#include <algorithm>

namespace vorameline::app {

TaskThreads::~TaskThreads() { join_all(); }

void TaskThreads::start(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  std::erase_if(workers_, [](Worker& worker) {
    // The flag is set only after the task returns, so the join here waits just for the thread to
    // exit.
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
  // A joinable std::thread destroyed by a failed push_back would call std::terminate, so the room
  // is reserved before the thread exists.
  workers_.reserve(workers_.size() + 1);  // the push below cannot throw once the thread runs
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([task = std::move(task), done] {
    task();
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

void TaskThreads::join_all() {
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    // Joining happens outside the lock, so a running task can still call start; a thread started
    // during this call goes into the fresh list and is not joined by it.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.thread.join();
}

}  // namespace vorameline::app
