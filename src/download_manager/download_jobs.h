#pragma once
// The client's download job list, kept as one JSON array in "download-jobs-v1.json". The host
// never interprets a job: it checks the array's length and size only. A save replaces the file
// in one step, so a crash leaves either the previous list or the new one.

#include <expected>
#include <filesystem>
#include <string>

#include "ipc/json.h"

namespace vorameline::download_manager {

inline constexpr const char* kJobsFilename = "download-jobs-v1.json";
inline constexpr std::size_t kJobsMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kJobsMaxCount = 10000;

// The stored array, or an empty one when there is no file. Errors are the French messages.
std::expected<Json, std::string> load_jobs(const std::filesystem::path& file);
std::expected<void, std::string> save_jobs(const std::filesystem::path& file, const Json& jobs);

}  // namespace vorameline::download_manager
