/*
 * Starts the update installer with posix_spawn so it outlives this process. Two RAII wrappers hold
 * the spawn attributes and file actions, remembering their init result so they are destroyed only
 * when init worked. start_detached sets up a new session, an empty signal mask, default handling
 * for every signal, /dev/null on descriptors 0 to 2 and closing of every descriptor from 3 up,
 * then spawns the program with only its own path as argument and returns the pid or an error
 * number.
 */
#include "updates/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <string>

// Declared here so the child receives this process's environment unchanged.
extern char** environ;

namespace vorameline::updates {

namespace {

class SpawnAttributes {
 public:
  SpawnAttributes() { error_ = posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() {
    if (error_ == 0) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  int error() const { return error_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int error_;
};

class SpawnActions {
 public:
  SpawnActions() { error_ = posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() {
    if (error_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  int error() const { return error_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
};

}  // namespace

std::expected<pid_t, int> start_detached(const std::filesystem::path& program) {
  SpawnAttributes attributes;
  SpawnActions actions;
  // The posix_spawn functions return an error number rather than setting errno, so it is passed on
  // directly.
  if (attributes.error() != 0) return std::unexpected(attributes.error());
  if (actions.error() != 0) return std::unexpected(actions.error());

  // An empty mask starts the child with no signal blocked; the full set resets every signal to its
  // default action.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  int error = posix_spawnattr_setflags(attributes.get(),
                                       POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (error == 0) error = posix_spawnattr_setsigmask(attributes.get(), &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(attributes.get(), &all);
  // The standard streams may be a door's line protocol: the installer must not write into it.
  if (error == 0) error = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  // Closes every descriptor from 3 upward in the child, so none of this process's files or sockets
  // stay open in it.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (error != 0) return std::unexpected(error);

  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn uses the path as given, with no PATH search.
  error = posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv, environ);
  if (error != 0) return std::unexpected(error);
  return pid;
}

}  // namespace vorameline::updates
