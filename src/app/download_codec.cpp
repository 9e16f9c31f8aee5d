/*
 * Converts download progress and download errors into JSON objects with camelCase keys for the
 * client, one encode overload per type.
 */
#include "app/download_codec.h"

namespace vorameline::app::download_codec {

Json encode(const download_manager::Progress& progress) {
  Json out = Json::object();
  out["state"] = progress.state;
  out["receivedBytes"] = progress.received_bytes;
  out["totalBytes"] = progress.total_bytes;
  return out;
}

Json encode(const download_manager::DownloadError& error) {
  Json out = Json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  out["retryable"] = error.retryable;
  return out;
}

}  // namespace vorameline::app::download_codec
