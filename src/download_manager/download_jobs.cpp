/*
 * Reads and writes the job list file, capping both its byte size and its entry count on each path.
 * Loading treats a missing file as an empty list. Saving writes a flushed temporary that then
 * replaces the file, so a failed save leaves the previous list in place.
 */
#include "download_manager/download_jobs.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/file.h"

namespace vorameline::download_manager {

namespace {
const char* const kTooLarge = "L’état local des téléchargements dépasse la limite autorisée.";
const char* const kUnreadable = "L’état local des téléchargements est illisible.";
const char* const kInvalid = "L’état local des téléchargements est invalide.";
const char* const kInaccessible = "L’état local des téléchargements est inaccessible.";
const char* const kNotSaved = "L’état local des téléchargements n’a pas pu être enregistré.";
}  // namespace

std::expected<Json, std::string> load_jobs(const std::filesystem::path& file) {
  std::error_code size_error;
  // A stat failure is not an error here: the open below decides, so a missing file still yields an
  // empty list.
  if (auto size = std::filesystem::file_size(file, size_error); !size_error && size > kJobsMaxBytes)
    return std::unexpected(kTooLarge);
  auto opened = platform::File::open_read(file);
  if (!opened) {
    if (opened.error() == ENOENT) return Json::array();
    return std::unexpected(kInaccessible);
  }
  std::string text;
  char buffer[65536];
  while (true) {
    // The loop retries a read interrupted by a signal and stops at end of file. It refuses once
    // more than kJobsMaxBytes has arrived, even if the file grew after the size check.
    ssize_t n = ::read(opened->descriptor(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(kInaccessible);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kJobsMaxBytes) return std::unexpected(kTooLarge);  // grew since the size check
  }
  // Parsing without exceptions yields a discarded value on bad text; an empty file, an object and
  // a bare string all end as "illisible".
  Json jobs = Json::parse(text, nullptr, false);
  if (jobs.is_discarded() || !jobs.is_array() || jobs.size() > kJobsMaxCount) return std::unexpected(kUnreadable);
  return jobs;
}

std::expected<void, std::string> save_jobs(const std::filesystem::path& file, const Json& jobs) {
  if (!jobs.is_array() || jobs.size() > kJobsMaxCount) return std::unexpected(kInvalid);
  std::string text;
  try {
    // Serialising can throw, and that is reported as an invalid list rather than escaping the
    // call.
    text = jobs.dump();
  } catch (const Json::exception&) {
    return std::unexpected(kInvalid);
  }
  if (text.size() > kJobsMaxBytes) return std::unexpected(kTooLarge);

  // Written beside the file, flushed, then moved over it: never a half-written list.
  const std::filesystem::path temporary = std::filesystem::path(file) += ".tmp";
  (void)platform::remove_file(temporary);
  auto out = platform::File::create_new(temporary);
  if (!out) return std::unexpected(kInaccessible);
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!out->write_all(bytes) || !out->sync() || !platform::replace_file(temporary, file)) {
    (void)platform::remove_file(temporary);
    return std::unexpected(kNotSaved);
  }
  return {};
}

}  // namespace vorameline::download_manager
