// How long the window waits for the embedded files: each answer decompresses its entry.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "app/asset_server.h"

using namespace vorameline::app;

// Times serve() on either the largest entry by size or "/index.html". Every iteration unpacks the
// entry again, and bytes processed are counted as pick->size per iteration.
static void BM_ServeEmbeddedAsset(benchmark::State& state, bool largest) {
  AssetTable table = embedded_assets();
  AssetServer server(table, {"http://127.0.0.1:54321", "https://video.example", ""});
  auto pick = largest ? std::ranges::max_element(table.entries, {}, &EmbeddedAsset::size)
                      : std::ranges::find(table.entries, std::string_view("/index.html"), &EmbeddedAsset::path);
  // Reached when the table has no "/index.html" entry, or has no entries at all in the largest
  // case.
  if (pick == table.entries.end()) {
    state.SkipWithError("no such embedded file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(server.serve(pick->path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pick->size));
  state.SetLabel(std::string(pick->path));
}
BENCHMARK_CAPTURE(BM_ServeEmbeddedAsset, index_html, false);
BENCHMARK_CAPTURE(BM_ServeEmbeddedAsset, largest_file, true);
BENCHMARK_MAIN();
