// What encryption costs the account commands: the same statements on a keyed vault and on a
// plain database built from the same engine, for a large account (200 practices of 30 entries,
// 2,000 favourites, 300 reader scopes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/random.h"
#include "vault/account_data.h"

namespace fs = std::filesystem;
using namespace vorameline::vault;

namespace {
// Each practice p holds 30 items whose content ids cycle through 900 values: item i uses
// (p*30+i)%900, so practice 31, item 5 gives 935%900, which is content-35. Favourites where f%7 is
// 0 are stored as not favourite. Even scopes show iast and odd scopes hide it.
AccountImport large_account() {
  AccountImport snapshot;
  auto& personal = snapshot.personal_data;
  personal.schema = "vorameline.personal-data";
  personal.version = 1;
  personal.reader_settings = {100, 1.52, 4, "off_white", 2, 3};
  for (int p = 0; p < 200; ++p) {
    PersonalComposition practice{"practice-" + std::to_string(p), "Pratique du matin n° " + std::to_string(p), {}, "t", "t"};
    for (int i = 0; i < 30; ++i)
      practice.items.push_back({"item-" + std::to_string(i), "content-" + std::to_string((p * 30 + i) % 900),
                                "Gāyatrī mantra " + std::to_string(i), "1.0.0", std::nullopt});
    personal.compositions.push_back(std::move(practice));
  }
  for (int c = 0; c < 500; ++c) personal.acknowledged_content_versions["content-" + std::to_string(c)] = "1.2.0";
  auto& library = snapshot.library_preferences;
  library.schema = "vorameline.library-preferences";
  library.version = 1;
  for (int f = 0; f < 2000; ++f)
    library.favorites.push_back({"content:" + std::to_string(f), "content", "content-" + std::to_string(f),
                                 "Titre " + std::to_string(f), "official", f % 7 != 0, "2026-12-01T00:00:00Z"});
  for (int s = 0; s < 300; ++s)
    snapshot.reader_document_settings["content:" + std::to_string(s)] = {{{"devanagari", true}, {"iast", s % 2 == 0}, {"fr", true}},
                                                                          "standard"};
  return snapshot;
}

struct Fixture {
  fs::path dir;
  std::unique_ptr<Vault> vault;
  // The snapshot is built once per fixture. The replace benchmark writes these same documents on
  // every iteration.
  AccountImport snapshot = large_account();

  explicit Fixture(bool keyed) {
    // The process id and the keyed/plain suffix keep the two fixtures apart. Removing the
    // directory first drops leftovers from an earlier run.
    dir = fs::temp_directory_path() / ("vm-bench-" + std::to_string(getpid()) + (keyed ? "-keyed" : "-plain"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    VaultEnvironment env{nullptr, vorameline::platform::fill_random, vorameline::platform::now_millis_text};
    RawKey key{};
    key.fill(0x42);
    auto db = keyed ? Database::open_keyed(dir / "v.db", key) : Database::open_plain(dir / "v.db");
    // Importing and then confirming leaves the migration completed before timing begins. The
    // replace benchmark's calls go through write_when_confirmed, which the tests show refusing a
    // pending migration.
    vault = std::move(Vault::adopt(std::move(*db), env).value());
    (void)import_account_data(*vault, "acc", 1, snapshot).value();
    (void)confirm_account_migration(*vault, "acc", 1).value();
  }
  // The vault is released before its directory is deleted, so the database is closed first.
  ~Fixture() {
    vault.reset();
    fs::remove_all(dir);
  }
};

// Argument 1 opens a keyed vault and 0 a plain one. A failed load marks the run with an error
// instead of ending the process.
void BM_LoadAccountData(benchmark::State& state) {
  Fixture fixture(state.range(0) == 1);
  for (auto _ : state)
    if (!load_account_data(*fixture.vault, "acc")) state.SkipWithError("load failed");
  state.SetLabel(state.range(0) == 1 ? "keyed" : "plain");
}

void BM_ReplaceAccountData(benchmark::State& state) {
  Fixture fixture(state.range(0) == 1);
  for (auto _ : state)
    if (!replace_account_data(*fixture.vault, "acc", fixture.snapshot.personal_data,
                              fixture.snapshot.library_preferences))
      state.SkipWithError("replace failed");
  state.SetLabel(state.range(0) == 1 ? "keyed" : "plain");
}
}  // namespace

// Each benchmark runs once with argument 0 (plain) and once with argument 1 (keyed), reported in
// milliseconds.
BENCHMARK(BM_LoadAccountData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAccountData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
