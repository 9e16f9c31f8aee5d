#pragma once
// JSON shapes of the download engine's messages as the client receives them.

#include "download_manager/download_error.h"
#include "download_manager/download_manager.h"
#include "ipc/json.h"

namespace vorameline::app::download_codec {

// {state, receivedBytes, totalBytes}
Json encode(const download_manager::Progress& progress);
// {code, message, retryable}: the whole record is the rejection value.
Json encode(const download_manager::DownloadError& error);

}  // namespace vorameline::app::download_codec
