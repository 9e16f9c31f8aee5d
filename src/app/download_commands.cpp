/*
 * Registers the four download commands. The download decodes and checks its arguments on the
 * caller's thread, then runs on a task thread that streams progress over the onProgress channel
 * and finishes with the stored resource's inspection or the error record. Cancel, job load and job
 * save answer at once.
 */
#include "app/download_commands.h"

#include "app/command_answers.h"
#include "app/download_codec.h"
#include "app/resource_codec.h"
#include "download_manager/download_jobs.h"
#include "ipc/decode.h"

namespace vorameline::app {

namespace {
namespace d = ipc::decode;
using ipc::Answer;

constexpr const char* kDownload = "download_resource_to_store";
constexpr const char* kProgressChannel = "onProgress";

// Braced initialization fills DownloadRequest in member order, so the fields here must follow that
// order. byteSize goes through unsigned_integer, so a negative size is refused.
download_manager::DownloadRequest download_request(const Json& v) {
  d::record(v, "NativeDownloadRequest");
  return {text_field(v, "transferId"), text_field(v, "accountId"),
          text_field(v, "resourceId"), text_field(v, "version"),
          text_field(v, "mimeType"),   unsigned_integer(d::field(v, "byteSize")),
          text_field(v, "sha256"),     text_field(v, "accessUrl")};
}
}  // namespace

void register_download_commands(ipc::Router& router, ManagedState& state) {
  // The transfer runs on a thread of its own and answers when it ends; the window's thread
  // never waits on the network.
  router.add(kDownload, [&state](const Json& args, ipc::Reply reply) {
    auto request = d::decode_argument<download_manager::DownloadRequest>(kDownload, args, "request", download_request);
    // Bad arguments are answered here, before any thread starts.
    if (!request) return reply.finish(reject(request.error()));
    if (auto channel = channel_argument(kDownload, args, kProgressChannel); !channel)
      return reply.finish(reject(channel.error()));
    // Joined, not detached: the state cancels its transfers and joins these threads before its stores close.
    state.tasks.start([&state, request = std::move(*request), reply] {
      auto result = state.downloads.download(state.resources.get(), state.vault.get(), request,
                                             [&reply](const download_manager::Progress& progress) {
                                               reply.send(kProgressChannel, download_codec::encode(progress));
                                             });
      reply.finish(answer(result, [](const auto& inspection) { return resource_codec::encode(inspection); }));
    });
  });
  router.add_sync("download_cancel_transfer", [&state](const Json& args) -> Answer {
    auto request = d::decode_argument<std::string>("download_cancel_transfer", args, "request", [](const Json& v) {
      d::record(v, "CancelDownloadRequest");
      return text_field(v, "transferId");
    });
    if (!request) return reject(request.error());
    // A cancel answers null on success, or the download error record on failure.
    return answer(state.downloads.cancel(*request));
  });
  router.add_sync("download_jobs_load", [&state](const Json&) -> Answer {
    // The saved list is passed to the client unchanged.
    return answer(download_manager::load_jobs(state.jobs_file), [](const Json& jobs) { return jobs; });
  });
  router.add_sync("download_jobs_save", [&state](const Json& args) -> Answer {
    // Any JSON value is accepted here and handed to save_jobs as it is.
    auto jobs = d::decode_argument<Json>("download_jobs_save", args, "jobs", [](const Json& v) { return v; });
    if (!jobs) return reject(jobs.error());
    return answer(download_manager::save_jobs(state.jobs_file, *jobs));
  });
}

}  // namespace vorameline::app
