#pragma once
// Starting a program that outlives this one: the update installer.

#include <sys/types.h>

#include <expected>
#include <filesystem>

namespace vorameline::updates {

// Starts `program` directly (no shell, no arguments) in a session of its own, with the
// standard streams on /dev/null, no other descriptor of ours, and default signal handling,
// so that it is not tied to this process or its terminal (on Windows: CreateProcessW, detached
// from our console, inheriting no handle). Fails with an errno value.
std::expected<pid_t, int> start_detached(const std::filesystem::path& program);

}  // namespace vorameline::updates
