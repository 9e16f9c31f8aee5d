// The vault's commands through the command table, as the client calls them.
#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <unistd.h>

#include "app/startup.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace fs = std::filesystem;
using namespace vorameline::app;
using vorameline::Json;

namespace {
// The error texts the vault commands answer with, compared as JSON strings: invalid data for
// refused documents, not-confirmed for writes before a completed migration, already-confirmed for
// an import after it, state-invalid for a confirm or version that does not fit the current state,
// account-required for refused ids, and the database text for a failed store write.
const Json kInvalidData("les données structurées locales sont invalides");
const Json kNotConfirmed("la migration structurée Desktop doit être confirmée avant cette écriture");
const Json kAlreadyConfirmed("la migration structurée Desktop est déjà confirmée pour ce compte");
const Json kStateInvalid("l’état de migration structurée Desktop est invalide");
const Json kAccountRequired("l’identifiant de compte est obligatoire");
const Json kDatabase("la base Desktop est inaccessible, corrompue ou la clé est incorrecte");

// One composition per id, in the order given; the default p2 before p1 is out of sorted order, so
// a load that sorted would put p1 first and fail the order check. Each composition has items i2
// then i1, the first with a null versionSeen that the load test expects to be left out. Repeated
// ids are allowed here and are used to break the table's key.
Json personal_data(std::vector<std::string> practice_ids = {"p2", "p1"}) {
  Json compositions = Json::array();
  for (const auto& id : practice_ids)
    compositions.push_back({{"id", id},
                            {"title", "Pratique " + id},
                            {"items",
                             {{{"id", "i2"}, {"contentId", "c9"}, {"titleSnapshot", "Gāyatrī"}, {"versionSeen", nullptr}},
                              {{"id", "i1"}, {"contentId", "c1"}, {"legacyKey", "old:1"}}}},
                            {"createdAt", "2026-01-01T00:00:00Z"},
                            {"updatedAt", "2026-01-02T00:00:00Z"}});
  // fontScale 100.5 keeps a fraction and sideMarginPercent is sent as the integer 4, which the
  // load test expects back as 4.0; the versions map is sent zeta before alpha and comes back
  // sorted by key.
  return {{"schema", "vorameline.personal-data"},
          {"version", 1},
          {"compositions", compositions},
          {"readerSettings",
           {{"fontScale", 100.5}, {"lineHeight", 1.52}, {"sideMarginPercent", 4}, {"backgroundMode", "off_white"},
            {"tocDepth", 2}, {"autoSpeedIndex", 3}}},
          {"acknowledgedNewContentIds", {"c2", "c1"}},
          {"acknowledgedContentVersions", {{"zeta", "1.0.0"}, {"alpha", "2.1.0"}}}};
}

// Two favourites, k9 before k1, so the load test can check that list order is kept and that a
// false flag survives the round trip.
Json library_preferences() {
  return {{"schema", "vorameline.library-preferences"},
          {"version", 1},
          {"favorites",
           {{{"key", "k9"}, {"kind", "content"}, {"id", "c9"}, {"titleSnapshot", "T9"}, {"origin", "official"},
             {"favorite", true}, {"updatedAt", "u9"}},
            {{"key", "k1"}, {"kind", "personal_practice"}, {"id", "p1"}, {"titleSnapshot", "T1"}, {"origin", "personal"},
             {"favorite", false}, {"updatedAt", "u1"}}}}};
}

// A complete import snapshot. The scopes (practice:b before content:a) and the layer names are
// sent out of order because load answers them sorted by key; the catalogue cache holds its two
// payloads as JSON text inside strings.
Json snapshot() {
  return {{"personalData", personal_data()},
          {"libraryPreferences", library_preferences()},
          {"readerDocumentSettings",
           {{"practice:b", {{"layers", {{"iast", true}, {"devanagari", false}}}, {"iastMode", "quillore"}}},
            {"content:a", {{"layers", {{"z", true}, {"a", true}}}, {"iastMode", "standard"}}}}},
          {"catalogueCache", {{"savedAt", "2026-03-01"}, {"catalogueJson", "{\"schema\":\"x\"}"}, {"categoriesJson", "[]"}}}};
}

// Each test starts its own application in a new temporary directory with an in-memory credential
// store, so no vault data carries from one test to the next.
class VaultCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options;
    options.data_dir = dir_;
    // start_application takes the credential store, the random source and the clock; if startup
    // fails, ASSERT_TRUE ends the test with app_ still null.
    auto started = start_application(
        options, {{&store_, vorameline::platform::fill_random, vorameline::platform::now_millis_text}});
    ASSERT_TRUE(started.has_value());
    app_ = std::move(*started);
  }
  void TearDown() override {
    // Releases the application, and with it the vault it holds, inside TearDown, before the
    // fixture's members, temp_ among them, are destroyed.
    app_.reset();
  }
  // Every vault command takes a single argument named request; only the answer is kept, holding
  // the value on success or the error JSON on failure.
  vorameline::ipc::Answer call(const std::string& command, Json request) {
    return app_->router.call(command, {{"request", std::move(request)}}).answer;
  }
  // Imports at migration version 1, the same version confirm uses by default, so import then
  // confirm moves an account from pending to completed.
  vorameline::ipc::Answer import(const std::string& account, Json snap = snapshot()) {
    return call("desktop_import_account_data", {{"accountId", account}, {"migrationVersion", 1}, {"snapshot", snap}});
  }
  vorameline::ipc::Answer confirm(const std::string& account, int version = 1) {
    return call("desktop_confirm_account_migration", {{"accountId", account}, {"migrationVersion", version}});
  }
  vorameline::ipc::Answer load(const std::string& account) {
    return call("desktop_load_account_data", {{"accountId", account}});
  }
  // The writes that need a confirmed migration.
  std::vector<vorameline::ipc::Answer> confirmed_writes(const std::string& account) {
    // The three writes in a fixed order: replace the account data, save a content:a setting with
    // empty layers, and clear the cache with an explicit null.
    return {call("desktop_replace_account_data",
                 {{"accountId", account}, {"personalData", personal_data()}, {"libraryPreferences", library_preferences()}}),
            call("desktop_save_reader_document_setting",
                 {{"accountId", account}, {"scope", "content:a"}, {"settings", {{"layers", Json::object()}, {"iastMode", "standard"}}}}),
            call("desktop_replace_catalogue_cache", {{"accountId", account}, {"cache", nullptr}})};
  }

  vorameline::platform::MemoryCredentialStore store_;
  vorameline::testing::TempDir temp_;
  // Initialised from temp_, which works because temp_ is declared above it and so is constructed
  // first.
  fs::path dir_ = temp_.path();
  std::unique_ptr<Application> app_;
};
}  // namespace

// Compared as exact text, so the key order ready, schemaVersion, databaseFilename, deviceId is
// checked too; the device id comes from the running vault and is spliced in.
TEST_F(VaultCommandsTest, StorageStatusNamesTheFileAndTheDevice) {
  EXPECT_EQ(app_->router.call("desktop_storage_status").answer->dump(),
            R"({"ready":true,"schemaVersion":2,"databaseFilename":"quillore-desktop-v1.db","deviceId":")" +
                app_->state.vault->device_id() + "\"}");
}

TEST_F(VaultCommandsTest, ImportThenLoadGivesEverythingBackInItsOrder) {
  ASSERT_TRUE(import("acc").has_value());
  auto loaded = load("acc");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const Json& s = *loaded;
  // After an import without a confirm, the migration is pending at the imported version 1.
  EXPECT_EQ(s["migration"].dump(), R"({"version":1,"state":"pending"})");
  EXPECT_EQ(s["personalData"]["compositions"][0]["id"], "p2") << "practices keep the order sent";
  EXPECT_EQ(s["personalData"]["compositions"][0]["items"][0].dump(),
            R"({"id":"i2","contentId":"c9","titleSnapshot":"Gāyatrī"})")
      << "entries keep their order; optional texts without a value are left out";
  // sideMarginPercent was sent as 4 and comes back as 4.0, while tocDepth and autoSpeedIndex stay
  // integers.
  EXPECT_EQ(s["personalData"]["readerSettings"].dump(),
            R"({"fontScale":100.5,"lineHeight":1.52,"sideMarginPercent":4.0,"backgroundMode":"off_white","tocDepth":2,"autoSpeedIndex":3})");
  EXPECT_EQ(s["personalData"]["acknowledgedNewContentIds"].dump(), R"(["c2","c1"])");
  EXPECT_EQ(s["personalData"]["acknowledgedContentVersions"].dump(), R"({"alpha":"2.1.0","zeta":"1.0.0"})");
  EXPECT_EQ(s["libraryPreferences"]["favorites"][0]["key"], "k9");
  EXPECT_EQ(s["libraryPreferences"]["favorites"][1]["favorite"], false);
  // Scope names and layer names come back in key order, whatever order they were sent in.
  EXPECT_EQ(s["readerDocumentSettings"].dump(),
            R"({"content:a":{"layers":{"a":true,"z":true},"iastMode":"standard"},)"
            R"("practice:b":{"layers":{"devanagari":false,"iast":true},"iastMode":"quillore"}})");
  EXPECT_EQ(s["catalogueCache"].dump(), R"({"savedAt":"2026-03-01","catalogueJson":"{\"schema\":\"x\"}","categoriesJson":"[]"})");
  // The top-level keys come back in a fixed order, migration last.
  std::vector<std::string> keys;
  for (const auto& [key, value] : s.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"personalData", "libraryPreferences", "readerDocumentSettings",
                                            "catalogueCache", "migration"}));
}

// Walks one account through its three states. With no import yet, the writes are refused, a
// confirm is state-invalid since nothing is pending, and a load still answers with a null
// migration.
TEST_F(VaultCommandsTest, MigrationStateMachine) {
  // absent
  for (const auto& answer : confirmed_writes("acc")) EXPECT_EQ(answer.error(), kNotConfirmed);
  EXPECT_EQ(confirm("acc").error(), kStateInvalid);
  EXPECT_EQ(load("acc")->at("migration"), Json());
  // pending
  ASSERT_TRUE(import("acc").has_value());
  for (const auto& answer : confirmed_writes("acc")) EXPECT_EQ(answer.error(), kNotConfirmed);
  // A confirm at version 2 fails against the import made at version 1 and leaves the account
  // pending, which is why the next confirm at version 1 succeeds.
  EXPECT_EQ(confirm("acc", 2).error(), kStateInvalid);
  ASSERT_TRUE(confirm("acc").has_value());
  // completed
  EXPECT_EQ(load("acc")->at("migration").dump(), R"({"version":1,"state":"completed"})");
  for (const auto& answer : confirmed_writes("acc")) EXPECT_TRUE(answer.has_value()) << answer.error();
  // Once completed, a re-import is refused as already confirmed and a second confirm is
  // state-invalid.
  EXPECT_EQ(import("acc").error(), kAlreadyConfirmed);
  EXPECT_EQ(confirm("acc").error(), kStateInvalid);
  // A first import at version 2 for an account with no migration is also refused as state-invalid,
  // so only version 1 is accepted here.
  EXPECT_EQ(call("desktop_import_account_data", {{"accountId", "other"}, {"migrationVersion", 2}, {"snapshot", snapshot()}}).error(),
            kStateInvalid);
}

// A second import while still pending replaces the whole snapshot: the first import's scopes are
// gone, and leaving catalogueCache out deletes the cached one, so load answers null.
TEST_F(VaultCommandsTest, ASecondImportReplacesTheFirstAndAMissingCacheRemovesIt) {
  ASSERT_TRUE(import("acc").has_value());
  Json second = snapshot();
  second["readerDocumentSettings"] = {{"content:new", {{"layers", Json::object()}, {"iastMode", "standard"}}}};
  second.erase("catalogueCache");
  ASSERT_TRUE(import("acc", second).has_value());
  auto loaded = load("acc");
  EXPECT_EQ(loaded->at("readerDocumentSettings").size(), 1u);
  EXPECT_TRUE(loaded->at("readerDocumentSettings").contains("content:new"));
  EXPECT_EQ(loaded->at("catalogueCache"), Json());
}

TEST_F(VaultCommandsTest, ReplaceCascadesAndAFailedWriteKeepsThePreviousData) {
  ASSERT_TRUE(import("acc").has_value());
  ASSERT_TRUE(confirm("acc").has_value());
  ASSERT_TRUE(call("desktop_replace_account_data",
                   {{"accountId", "acc"}, {"personalData", personal_data({"p1"})}, {"libraryPreferences", library_preferences()}})
                  .has_value());
  // Replacing with only p1 removes p2.
  EXPECT_EQ(load("acc")->at("personalData")["compositions"].size(), 1u);
  auto items = app_->state.vault->locked(
      [](vorameline::vault::Database& db) { return db.query_text("SELECT count(*) FROM personal_composition_item"); });
  // Two item rows remain, the two of p1, so the items of the removed p2 were deleted with it.
  EXPECT_EQ(items->value_or(""), "2") << "entries of removed practices go with them";

  // Two practices with the same id violate the key: the whole write rolls back.
  EXPECT_EQ(call("desktop_replace_account_data",
                 {{"accountId", "acc"}, {"personalData", personal_data({"p7", "p7"})}, {"libraryPreferences", library_preferences()}})
                .error(),
            kDatabase);
  // p1 is still stored after the refused write, so the rolled-back write left nothing half done.
  EXPECT_EQ(load("acc")->at("personalData")["compositions"][0]["id"], "p1");
}

// Each case edits one field of a valid snapshot and imports it into its own account named after
// the label, so one case's stored data cannot affect another. The last two cases are accepted, so
// autoSpeedIndex 99 and an empty practice id pass these checks.
TEST_F(VaultCommandsTest, DocumentChecksRefuseWhatTheReaderCannotUse) {
  struct Case { const char* label; std::function<void(Json&)> edit; bool valid; };
  const Case cases[] = {
      {"tocDepth 0", [](Json& s) { s["personalData"]["readerSettings"]["tocDepth"] = 0; }, false},
      {"tocDepth 4", [](Json& s) { s["personalData"]["readerSettings"]["tocDepth"] = 4; }, false},
      {"backgroundMode black", [](Json& s) { s["personalData"]["readerSettings"]["backgroundMode"] = "black"; }, false},
      {"personal version 2", [](Json& s) { s["personalData"]["version"] = 2; }, false},
      {"library schema", [](Json& s) { s["libraryPreferences"]["schema"] = "vorameline.other"; }, false},
      {"favourite kind", [](Json& s) { s["libraryPreferences"]["favorites"][0]["kind"] = "pdf"; }, false},
      {"favourite origin", [](Json& s) { s["libraryPreferences"]["favorites"][0]["origin"] = "web"; }, false},
      {"iastMode Standard", [](Json& s) { s["readerDocumentSettings"]["content:a"]["iastMode"] = "Standard"; }, false},
      {"blank scope", [](Json& s) { s["readerDocumentSettings"]["  "] = s["readerDocumentSettings"]["content:a"]; }, false},
      {"blank cache time", [](Json& s) { s["catalogueCache"]["savedAt"] = " "; }, false},
      {"cache not JSON", [](Json& s) { s["catalogueCache"]["catalogueJson"] = "{"; }, false},
      {"autoSpeedIndex 99", [](Json& s) { s["personalData"]["readerSettings"]["autoSpeedIndex"] = 99; }, true},
      {"empty practice id", [](Json& s) { s["personalData"]["compositions"][0]["id"] = ""; }, true},
  };
  for (const auto& c : cases) {
    Json snap = snapshot();
    c.edit(snap);
    auto answer = import("acc-" + std::string(c.label), snap);
    if (c.valid) EXPECT_TRUE(answer.has_value()) << c.label << ": " << answer.error();
    else EXPECT_EQ(answer.error(), kInvalidData) << c.label;
  }
}

TEST_F(VaultCommandsTest, AccountIdsAreCheckedButStoredAsGiven) {
  // Refused ids: only spaces, non-breaking and ideographic spaces with a tab, 513 characters, and
  // an embedded NUL built with an explicit length of 3.
  for (const std::string& bad : {std::string("  "), std::string("\u00a0\u3000\t"), std::string(513, 'a'), std::string("a\0b", 3)})
    EXPECT_EQ(load(bad).error(), kAccountRequired);
  // 512 characters is accepted, so with 513 refused the limit is 512.
  EXPECT_TRUE(load(std::string(512, 'a')).has_value());
  ASSERT_TRUE(import(" acc").has_value());
  // The id is not trimmed: " acc" and "acc" are two accounts, and only " acc" has a migration.
  EXPECT_EQ(load("acc")->at("migration"), Json()) << "a leading space makes another account";
  EXPECT_NE(load(" acc")->at("migration"), Json());
}

// These errors come from decoding the request, before any command body runs, and name the command
// and the expected type. A string "1\n" is not taken as the number 1.
TEST_F(VaultCommandsTest, MalformedRequestsAreRefusedBeforeTheBody) {
  const std::string prefix = "invalid args `request` for command `";
  EXPECT_EQ(app_->router.call("desktop_load_account_data", Json::object()).answer.error(),
            Json(prefix + "desktop_load_account_data`: command desktop_load_account_data missing required key request"));
  EXPECT_EQ(call("desktop_load_account_data", {{"accountId", 5}}).error(),
            Json(prefix + "desktop_load_account_data`: invalid type: integer `5`, expected a string"));
  EXPECT_EQ(call("desktop_confirm_account_migration", {{"accountId", "a"}, {"migrationVersion", "1\n"}}).error(),
            Json(prefix + "desktop_confirm_account_migration`: invalid type: string \"1\\n\", expected i64"));
  EXPECT_EQ(app_->router.call("desktop_load_account_data", {{"request", "acc"}}).answer.error(),
            Json(prefix + "desktop_load_account_data`: invalid type: string \"acc\", expected struct LoadAccountRequest"));
  // Without cache the request still decodes and reaches the body, whose confirmation check refuses
  // it.
  EXPECT_EQ(call("desktop_replace_catalogue_cache", {{"accountId", "acc"}}).error(), kNotConfirmed)
      << "an optional record may be left out";
  Json snap = snapshot();
  snap["personalData"].erase("readerSettings");
  EXPECT_EQ(import("acc", snap).error(),
            Json(prefix + "desktop_import_account_data`: missing field `readerSettings`"));
  // A decode failure stops the import before the body, so the account still has no migration.
  EXPECT_EQ(load("acc")->at("migration"), Json()) << "nothing was written";
}

// Cursors are kept per account and collection, and an unknown pair reads as null. A 128-character
// cursor is accepted and 129 refused, and a blank collection is refused even on a read.
TEST_F(VaultCommandsTest, SyncCheckpointsAndJournalConsent) {
  Json base = {{"accountId", "acc"}, {"collection", "user-sync-v1"}};
  EXPECT_EQ(*call("desktop_read_sync_checkpoint", base), Json());
  ASSERT_TRUE(call("desktop_write_sync_checkpoint", {{"accountId", "acc"}, {"collection", "user-sync-v1"}, {"cursor", "c-1"}}).has_value());
  EXPECT_EQ(*call("desktop_read_sync_checkpoint", base), Json("c-1"));
  EXPECT_TRUE(call("desktop_write_sync_checkpoint", {{"accountId", "acc"}, {"collection", "x"}, {"cursor", std::string(128, 'c')}}).has_value());
  EXPECT_EQ(call("desktop_write_sync_checkpoint", {{"accountId", "acc"}, {"collection", "x"}, {"cursor", std::string(129, 'c')}}).error(),
            kInvalidData);
  EXPECT_EQ(call("desktop_read_sync_checkpoint", {{"accountId", "acc"}, {"collection", " "}}).error(), kInvalidData);
  // The migration row shares the table but is not a cursor.
  ASSERT_TRUE(import("acc").has_value());
  // The migration row is stored under this collection name, yet the read still answers null.
  EXPECT_EQ(*call("desktop_read_sync_checkpoint", {{"accountId", "acc"}, {"collection", "legacy-web-structured-v1"}}), Json());

  EXPECT_EQ(*call("desktop_read_journal_sync_consent", {{"accountId", "acc"}}), Json("unknown"));
  // Consent values are case-sensitive: "Enabled" is refused, while "disabled" is stored and read
  // back as written.
  EXPECT_EQ(call("desktop_write_journal_sync_consent", {{"accountId", "acc"}, {"consent", "Enabled"}}).error(), kInvalidData);
  ASSERT_TRUE(call("desktop_write_journal_sync_consent", {{"accountId", "acc"}, {"consent", "disabled"}}).has_value());
  EXPECT_EQ(*call("desktop_read_journal_sync_consent", {{"accountId", "acc"}}), Json("disabled"));
}

// The record comes back as the same text it was sent as, the null completedAt included; each edit
// in the loop (version 2, empty updatedAt, a blank failed id, an unknown phase) makes the write
// fail with invalid data.
TEST_F(VaultCommandsTest, DeviceBootstrapRecord) {
  Json record = {{"phase", "completed_with_failures"}, {"version", 1}, {"requestedResourceIds", {"r1", "r2"}},
                 {"failedResourceIds", {"r2"}}, {"updatedAt", "2026-12-01"}, {"completedAt", nullptr}};
  EXPECT_EQ(*call("desktop_read_device_bootstrap", {{"accountId", "acc"}}), Json());
  ASSERT_TRUE(call("desktop_write_device_bootstrap", {{"accountId", "acc"}, {"record", record}}).has_value());
  EXPECT_EQ(call("desktop_read_device_bootstrap", {{"accountId", "acc"}})->dump(), record.dump());
  for (auto edit : std::vector<std::function<void(Json&)>>{
           [](Json& r) { r["version"] = 2; }, [](Json& r) { r["updatedAt"] = ""; },
           [](Json& r) { r["failedResourceIds"] = {" "}; }, [](Json& r) { r["phase"] = "done"; }}) {
    Json bad = record;
    edit(bad);
    EXPECT_EQ(call("desktop_write_device_bootstrap", {{"accountId", "acc"}, {"record", bad}}).error(), kInvalidData);
  }
}

// The list is sorted by resource id: r2 was written first yet r1 comes first. An upsert needs a
// value, and revision may be left out; a delete takes no value or a null one, and deleting the
// absent r9 still succeeds.
TEST_F(VaultCommandsTest, KeepOfflineChoices) {
  auto apply = [&](Json change) { return call("desktop_apply_resource_keep_offline", {{"accountId", "acc"}, {"change", change}}); };
  auto list = [&] { return call("desktop_list_resource_keep_offline", {{"accountId", "acc"}})->dump(); };
  ASSERT_TRUE(apply({{"entityId", "r2"}, {"operation", "upsert"}, {"value", {{"keepOffline", true}}}, {"revision", 7}}).has_value());
  ASSERT_TRUE(apply({{"entityId", "r1"}, {"operation", "upsert"}, {"value", {{"keepOffline", false}}}}).has_value());
  EXPECT_EQ(list(), R"([{"resourceId":"r1","keepOffline":false},{"resourceId":"r2","keepOffline":true}])");
  ASSERT_TRUE(apply({{"entityId", "r1"}, {"operation", "delete"}}).has_value());
  ASSERT_TRUE(apply({{"entityId", "r9"}, {"operation", "delete"}, {"value", nullptr}}).has_value());
  EXPECT_EQ(list(), R"([{"resourceId":"r2","keepOffline":true}])");

  const Json wrong_shape("changement keepOffline local invalide");
  // A badly shaped change, a delete with a value, an upsert without one or an unknown operation,
  // gets its own message, while a blank entityId gets the general invalid-data text.
  EXPECT_EQ(apply({{"entityId", "r1"}, {"operation", "delete"}, {"value", {{"keepOffline", true}}}}).error(), wrong_shape);
  EXPECT_EQ(apply({{"entityId", "r1"}, {"operation", "upsert"}}).error(), wrong_shape);
  EXPECT_EQ(apply({{"entityId", "r1"}, {"operation", "merge"}, {"value", {{"keepOffline", true}}}}).error(), wrong_shape);
  EXPECT_EQ(apply({{"entityId", " "}, {"operation", "delete"}}).error(), kInvalidData);
}
