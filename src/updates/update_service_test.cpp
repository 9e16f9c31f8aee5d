/*
 * Drives UpdateService end to end through the IPC router, the way the client does: the check,
 * download, install, download_and_install and close commands are called with JSON arguments, and
 * the answers, event messages, server request logs, install folder and end-of-program counter are
 * inspected. The Updater fixture publishes a signed manifest and installer on a loopback HTTPS
 * server; PlainHttpUpdater uses a plain-HTTP loopback server with per-path scripted answers. A
 * check has to come first, because download and install take the rid it answers. Signatures come
 * from real minisign keys made in a temporary folder, so verification runs for real. The
 * UpdateSettings tests build services straight from configurations.
 */
#include "updates/update_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "download_manager/loopback_server.h"
#include "ipc/router.h"
#include "ipc/testing/recording_sink.h"
#include "platform/http_client.h"
#include "updates/test_support.h"
#include "updates/update_commands.h"

namespace fs = std::filesystem;
namespace support = vorameline::updates::test_support;
namespace ipc = vorameline::ipc;
using vorameline::Json;
using namespace vorameline::updates;

namespace {

// Passed as `onEvent`; each download event sent on it is recorded under the name "onEvent" in the
// call's messages.
const Json kChannel = Json{{"$channel", 7}};

class Updater : public ::testing::Test {
 protected:
  support::TempDir dir;
  // Members are initialised in declaration order, so `dir` must stay above `keys`, `server` and
  // `install_dir`, which all use its path.
  support::MinisignKeys keys = support::make_minisign_keys(dir.path(), "release");
  support::LoopbackHttpsServer server{dir.path()};
  fs::path install_dir = dir.path() / "data" / "updates";
  // Bumped by the end-program callback and polled by await_end from the test thread, so it must be
  // atomic.
  std::atomic<int> ended{0};
  std::unique_ptr<UpdateService> service;
  ipc::Router router;

  void SetUp() override {
    // Points the service at this fixture's server, installs into a folder that does not exist yet,
    // and pins the running version to 0.16.3, which the version cases below compare against.
    auto made = UpdateService::create(
        UpdateConfig{server.url("/latest.json"), keys.public_key_setting(), "linux-x86_64", "0.16.3", install_dir},
        [this] { ++ended; });
    ASSERT_TRUE(made.has_value()) << made.error();
    service = std::move(*made);
    // The commands are registered against the service by reference, so `service` must outlive
    // every router call.
    register_update_commands(router, *service);
  }

  std::string sign(const std::string& content, const support::MinisignKeys& with) {
    // One fixed file is reused for each signature; every call overwrites it before signing.
    const fs::path file = dir.path() / "to-sign";
    support::write_file(file, content);
    return support::minisign_sign(with, file, "vorameline installer");
  }

  Json manifest(const std::string& version, const std::string& signature) {
    Json m = Json::object();
    m["version"] = version;
    m["notes"] = "Corrections et nouveautés";
    m["pub_date"] = "2024-05-01T12:30:00Z";
    // Only the linux-x86_64 entry exists, which matches the target given in SetUp, so removing it
    // leaves the check nothing to offer.
    m["platforms"] = Json{{"linux-x86_64", Json{{"url", server.url("/installer")}, {"signature", signature}}}};
    return m;
  }

  // Publishes a manifest offering `version` and an installer serving `served` (signed as `signed_content`).
  Json publish(const std::string& version, const std::string& signed_content, support::Response served,
               const support::MinisignKeys* with = nullptr) {
    // The signature covers `signed_content` while the server sends `served`, so a test can serve
    // bytes that differ from the signed ones, or sign with other keys.
    Json m = manifest(version, sign(signed_content, with ? *with : keys));
    server.serve("/latest.json", {200, m.dump()});
    server.serve("/installer", std::move(served));
    return m;
  }
  Json publish(const std::string& version, const std::string& content) {
    return publish(version, content, support::Response{200, content});
  }

  // Answers -1 (and records a failure) when the check fails or offers nothing, so later calls get
  // an id that is unknown to the service.
  std::int64_t check_rid() {
    auto outcome = router.call("plugin:updater|check", Json{{"timeout", 10000}});
    EXPECT_TRUE(outcome.answer.has_value()) << outcome.answer.error();
    return outcome.answer.value_or(Json::object()).value("rid", std::int64_t{-1});
  }

  // A folder that was never created counts as empty, since nothing may be written before an
  // install.
  bool install_dir_is_empty() const { return !fs::exists(install_dir) || fs::is_empty(install_dir); }
};

// Empty both on success and on a non-string error, so a test expecting a message fails in either
// case.
std::string error_text(const ipc::Answer& answer) {
  return !answer.has_value() && answer.error().is_string() ? answer.error().get<std::string>() : std::string();
}

TEST_F(Updater, CheckAnswersNullUnlessTheManifestIsNewer) {
  // The comparison is numeric per field and treats a pre-release as older than its release:
  // 0.16.10 beats 0.16.3 although it sorts lower as text, 0.16.3-rc.1 is older than the running
  // 0.16.3, and 0.17.0-rc.1 is newer.
  const std::pair<const char*, bool> cases[] = {
      {"0.16.3", false}, {"0.16.2", false}, {"0.9.99", false}, {"0.16.3-rc.1", false},
      {"0.16.4", true},  {"0.16.10", true}, {"0.17.0-rc.1", true}, {"1.0.0", true},
  };
  for (const auto& [version, offered] : cases) {
    publish(version, "#!/bin/sh\n");
    auto outcome = router.call("plugin:updater|check", Json{{"timeout", 10000}});
    ASSERT_TRUE(outcome.answer.has_value()) << version << ": " << outcome.answer.error();
    EXPECT_EQ(!outcome.answer->is_null(), offered) << version;
  }
}

TEST_F(Updater, CheckAnswersTheHandleAndSendsTheHeaders) {
  Json published = publish("0.17.0", "#!/bin/sh\n");
  auto outcome = router.call("plugin:updater|check",
                             Json{{"timeout", 10000}, {"headers", Json::array({Json::array({"X-Channel", "dev"})})}});
  ASSERT_TRUE(outcome.answer.has_value()) << outcome.answer.error();
  const Json& handle = *outcome.answer;
  std::vector<std::string> keys_in_order;
  for (const auto& [key, value] : handle.items()) keys_in_order.push_back(key);
  // Pins the order of the answer's keys as well as their values.
  EXPECT_EQ(keys_in_order, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
  EXPECT_TRUE(handle["rid"].is_number_integer());
  EXPECT_EQ(handle["currentVersion"], "0.16.3");
  EXPECT_EQ(handle["version"], "0.17.0");
  EXPECT_EQ(handle["date"], "2024-05-01T12:30:00Z");
  EXPECT_EQ(handle["body"], "Corrections et nouveautés");
  // rawJson must equal the manifest exactly as published, the URL and signature included.
  EXPECT_EQ(handle["rawJson"], published);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/latest.json");
  const std::pair<std::string, std::string> sent{"X-Channel", "dev"};
  // Headers given with the check must reach the manifest request.
  EXPECT_NE(std::find(requests[0].headers.begin(), requests[0].headers.end(), sent), requests[0].headers.end());
}

TEST_F(Updater, CheckFailsOnAnUnusableManifest) {
  const std::string signature = sign("#!/bin/sh\n", keys);
  const std::pair<const char*, std::function<void(Json&)>> edits[] = {
      {"no entry for this platform", [](Json& m) { m["platforms"].erase("linux-x86_64"); }},
      {"an entry without url", [](Json& m) { m["platforms"]["linux-x86_64"].erase("url"); }},
      {"an entry without signature", [](Json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }},
      {"a publication date that is no date", [](Json& m) { m["pub_date"] = "le 1er mai"; }},
  };
  for (const auto& [name, edit] : edits) {
    Json m = manifest("0.17.0", signature);
    edit(m);
    server.serve("/latest.json", {200, m.dump()});
    // Called without a timeout, so the check has to fail on the manifest's content and not by
    // timing out.
    auto outcome = router.call("plugin:updater|check", Json::object());
    EXPECT_FALSE(error_text(outcome.answer).empty()) << name;
  }
  // A body that does not parse and an HTTP error status each give a fixed message.
  server.serve("/latest.json", {200, "{not json"});
  EXPECT_EQ(error_text(router.call("plugin:updater|check").answer),
            "le manifeste de mise à jour n’est pas un JSON valide");
  server.serve("/latest.json", {503, "busy"});
  EXPECT_EQ(error_text(router.call("plugin:updater|check").answer), "le serveur de mise à jour a répondu HTTP 503");
}

TEST_F(Updater, DownloadReportsEventsInOrderAndAnswersTheVerifiedBytes) {
  std::string content = "#!/bin/sh\n";
  while (content.size() < 20000) content += "# padding line of the harmless installer\n";
  // Runs twice: once with the length announced, where Started carries contentLength, and once
  // chunked, where Started has an empty data object.
  for (bool announced : {true, false}) {
    publish("0.17.0", content, support::Response{200, content, /*chunked=*/!announced, 1500});
    const std::int64_t rid = check_rid();
    auto outcome =
        router.call("plugin:updater|download", Json{{"rid", rid}, {"onEvent", kChannel}, {"timeout", 10000}});
    ASSERT_TRUE(outcome.answer.has_value()) << outcome.answer.error();
    EXPECT_TRUE(outcome.answer->is_number_integer());
    // Update and bytes ids are never equal, so the downloaded bytes get an id of their own.
    EXPECT_NE(*outcome.answer, rid);

    const auto& messages = outcome.messages;
    // At least Started, one Progress and Finished; everything between the first and the last
    // message must be Progress.
    ASSERT_GE(messages.size(), 3u);
    for (const auto& [channel, message] : messages) EXPECT_EQ(channel, "onEvent");
    Json started_data = announced ? Json{{"contentLength", content.size()}} : Json::object();
    EXPECT_EQ(messages.front().second, (Json{{"event", "Started"}, {"data", started_data}}));
    EXPECT_EQ(messages.back().second, (Json{{"event", "Finished"}}));
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
      EXPECT_EQ(messages[i].second["event"], "Progress");
      sum += messages[i].second["data"]["chunkLength"].get<std::uint64_t>();
    }
    // The progress pieces must add up to exactly the installer's size, whatever the chunking.
    EXPECT_EQ(sum, content.size()) << (announced ? "announced" : "chunked");
  }
  // A download keeps the installer in memory only; the install folder stays untouched.
  EXPECT_TRUE(install_dir_is_empty());
}

TEST_F(Updater, AnInstallerThatDoesNotVerifyIsRefusedAndNeverWritten) {
  support::TempDir other_dir;
  auto other_keys = support::make_minisign_keys(other_dir.path(), "other");
  const std::string content = "#!/bin/sh\necho harmless\n";
  std::string tampered = content;
  // XOR with 0x20 changes the case of the byte at index 12 (the 'h' of "echo"), so the length
  // stays the same while the signature no longer matches.
  tampered[12] ^= 0x20;
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"tampered bytes", [&] { publish("0.17.0", content, support::Response{200, tampered}); }},
      {"a truncated file", [&] { publish("0.17.0", content, support::Response{200, content.substr(0, 10)}); }},
      {"signed with another key", [&] { publish("0.17.0", content, support::Response{200, content}, &other_keys); }},
  };
  for (const auto& [name, setup] : cases) {
    setup();
    const std::int64_t rid = check_rid();
    auto downloaded = router.call("plugin:updater|download", Json{{"rid", rid}, {"onEvent", kChannel}});
    EXPECT_NE(error_text(downloaded.answer).find("signature"), std::string::npos) << name;
    // download_and_install must stop at the same failed verification, so nothing is written and
    // the program is never asked to end.
    auto both = router.call("plugin:updater|download_and_install", Json{{"rid", rid}, {"onEvent", kChannel}});
    EXPECT_NE(error_text(both.answer).find("signature"), std::string::npos) << name;
  }
  EXPECT_TRUE(install_dir_is_empty());
  EXPECT_EQ(ended, 0);
}

// A harmless installer: it notes its process id, its session id and where its output goes.
std::string marker_script(const fs::path& marker) {
  // The script reads its own /proc stat line, where field 6 is the session id, and resolves where
  // its standard output points. Writing to a .tmp file and then renaming means await_marker never
  // reads a half-written marker.
  return "#!/bin/sh\n"
         "read -r stat < /proc/$$/stat\n"
         "set -- $stat\n"
         "echo \"$$ $6 $(readlink /proc/$$/fd/1)\" > '" + marker.string() + ".tmp'\n"
         "mv '" + marker.string() + ".tmp' '" + marker.string() + "'\n";
}

// The program is asked to end just after the answer has gone out: waits (bounded) for it.
int await_end(const std::atomic<int>& ended) {
  // Up to 500 polls of 10 ms, so about 5 seconds, then answers whatever count it has.
  for (int i = 0; i < 500 && ended == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ended;
}

// Waits (bounded) for the installer's marker; empty when it never came.
std::string await_marker(const fs::path& marker) {
  // Up to 1500 polls of 20 ms, about 30 seconds, for the detached installer to run.
  for (int i = 0; i < 1500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(marker) ? support::read_file(marker) : std::string();
}

void expect_started_detached(const std::string& marker_text) {
  ASSERT_FALSE(marker_text.empty()) << "the installer did not run";
  std::istringstream fields(marker_text);
  long pid = 0, session = 0;
  std::string output;
  fields >> pid >> session >> output;
  // A process whose id equals its session id leads its own session, which shows the installer was
  // started detached from the program.
  EXPECT_EQ(pid, session) << "the installer leads a session of its own";
  EXPECT_EQ(output, "/dev/null");
}

void expect_installed(const fs::path& install_dir, const std::string& content) {
  // The installed file is named after the offered version, and it must hold exactly the served
  // bytes and be executable by its owner.
  const fs::path installed = install_dir / "vorameline-0.17.0-installer";
  EXPECT_EQ(support::read_file(installed), content);
  EXPECT_NE(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Exactly one entry in the folder: the atomic write must leave no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(install_dir), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(Updater, InstallWritesTheVerifiedBytesStartsThemDetachedAndEndsTheProgram) {
  const fs::path marker = dir.path() / "marker";
  const std::string content = marker_script(marker);
  publish("0.17.0", content);
  const std::int64_t rid = check_rid();
  auto downloaded = router.call("plugin:updater|download", Json{{"rid", rid}, {"onEvent", kChannel}});
  ASSERT_TRUE(downloaded.answer.has_value()) << downloaded.answer.error();
  // The installer must not run, and nothing may be written, until install is called.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(install_dir_is_empty());

  auto installed = router.call("plugin:updater|install", Json{{"updateRid", rid}, {"bytesRid", *downloaded.answer}});
  ASSERT_TRUE(installed.answer.has_value()) << installed.answer.error();
  EXPECT_TRUE(installed.answer->is_null());
  // The program is asked to end exactly once, shortly after the answer.
  EXPECT_EQ(await_end(ended), 1);
  expect_installed(install_dir, content);
  expect_started_detached(await_marker(marker));
  // The bytes were handed over; the update stays until the client closes it.
  EXPECT_FALSE(router.call("plugin:resources|close", Json{{"rid", *downloaded.answer}}).answer.has_value());
  EXPECT_TRUE(router.call("plugin:resources|close", Json{{"rid", rid}}).answer.has_value());
}

TEST_F(Updater, DownloadAndInstallDoesBoth) {
  const fs::path marker = dir.path() / "marker";
  const std::string content = marker_script(marker);
  publish("0.17.0", content);
  // No separate bytes id is exposed; the last event must still be Finished before the program
  // ends.
  auto outcome = router.call("plugin:updater|download_and_install", Json{{"rid", check_rid()}, {"onEvent", kChannel}});
  ASSERT_TRUE(outcome.answer.has_value()) << outcome.answer.error();
  EXPECT_TRUE(outcome.answer->is_null());
  ASSERT_FALSE(outcome.messages.empty());
  EXPECT_EQ(outcome.messages.back().second, (Json{{"event", "Finished"}}));
  EXPECT_EQ(await_end(ended), 1);
  expect_installed(install_dir, content);
  expect_started_detached(await_marker(marker));
}

TEST_F(Updater, UnknownOrMismatchedResourcesAreRefused) {
  publish("0.17.0", "#!/bin/sh\n");
  // Each check makes a new update resource, so `first` and `second` are distinct ids for the same
  // release.
  const std::int64_t first = check_rid();
  const std::int64_t second = check_rid();
  auto bytes = router.call("plugin:updater|download", Json{{"rid", first}, {"onEvent", kChannel}}).answer;
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  // A third update is closed right away, to show that a closed id reads the same as one never
  // given out.
  const std::int64_t closed = check_rid();
  ASSERT_TRUE(router.call("plugin:resources|close", Json{{"rid", closed}}).answer.has_value());

  const std::tuple<const char*, const char*, Json, std::string> cases[] = {
      {"an unknown update", "plugin:updater|download", Json{{"rid", 999}, {"onEvent", kChannel}},
       "la ressource 999 est introuvable"},
      {"a closed update", "plugin:updater|download", Json{{"rid", closed}, {"onEvent", kChannel}},
       "la ressource " + std::to_string(closed) + " est introuvable"},
      {"bytes given as the update", "plugin:updater|download", Json{{"rid", *bytes}, {"onEvent", kChannel}},
       "la ressource " + bytes->dump() + " n’est pas une mise à jour"},
      {"an update given as the bytes", "plugin:updater|install", Json{{"updateRid", first}, {"bytesRid", first}},
       "la ressource " + std::to_string(first) + " n’est pas un installateur téléchargé"},
      {"bytes of another update", "plugin:updater|install", Json{{"updateRid", second}, {"bytesRid", *bytes}},
       "l’installateur téléchargé n’appartient pas à cette mise à jour"},
      {"an unknown resource to close", "plugin:resources|close", Json{{"rid", 999}},
       "la ressource 999 est introuvable"},
  };
  for (const auto& [name, command, args, expected] : cases)
    EXPECT_EQ(error_text(router.call(command, args).answer), expected) << name;
  // None of the refused calls may write anything or end the program.
  EXPECT_TRUE(install_dir_is_empty());
  EXPECT_EQ(ended, 0);
}

TEST_F(Updater, ArgumentsAreDecodedBeforeAnyWork) {
  // Each case breaks a single argument. The header cases cover an object instead of pairs, a pair
  // with only one element, a CRLF inside a value and a space inside a name.
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"plugin:updater|check", Json{{"timeout", -1}}, "timeout"},
      {"plugin:updater|check", Json{{"timeout", "10s"}}, "timeout"},
      {"plugin:updater|check", Json{{"headers", Json{{"X-A", "b"}}}}, "headers"},
      {"plugin:updater|check", Json{{"headers", Json::array({Json::array({"X-A"})})}}, "headers"},
      {"plugin:updater|check", Json{{"headers", Json::array({Json::array({"X-A", "b\r\nX-Injected: 1"})})}}, "headers"},
      {"plugin:updater|check", Json{{"headers", Json::array({Json::array({"X A", "b"})})}}, "headers"},
      {"plugin:updater|download", Json{{"onEvent", kChannel}}, "rid"},
      {"plugin:updater|download", Json{{"rid", "1"}, {"onEvent", kChannel}}, "rid"},
      {"plugin:updater|download", Json{{"rid", 1}}, "onEvent"},
      {"plugin:updater|download", Json{{"rid", 1}, {"onEvent", 5}}, "onEvent"},
      {"plugin:updater|download_and_install", Json{{"rid", 1}, {"onEvent", "x"}}, "onEvent"},
      {"plugin:updater|install", Json{{"bytesRid", 2}}, "updateRid"},
      {"plugin:updater|install", Json{{"updateRid", 1}}, "bytesRid"},
      {"plugin:resources|close", Json::object(), "rid"},
  };
  for (const auto& [command, args, argument] : cases) {
    // The failure must start with the standard prefix that names the bad argument and the command.
    const std::string prefix = "invalid args `" + std::string(argument) + "` for command `" + command + "`: ";
    EXPECT_TRUE(error_text(router.call(command, args).answer).starts_with(prefix))
        << command << " " << args.dump() << " → " << error_text(router.call(command, args).answer);
  }
  // All of these are refused while decoding, so no request reaches the server.
  EXPECT_TRUE(server.requests().empty());
}

using ipc::testing::RecordingSink;

TEST_F(Updater, EndingTheServiceInterruptsARunningDownload) {
  const std::string content(50000, '#');
  // With hold set, the transfer is expected to still be running when the first event arrives, so
  // the service is ended in the middle of the download.
  publish("0.17.0", content, support::Response{200, content, false, 1000, /*hold=*/true});
  auto sink = std::make_shared<RecordingSink>();
  router.invoke("plugin:updater|download", Json{{"rid", check_rid()}, {"onEvent", kChannel}}, ipc::Reply(sink));
  // The first event shows that the worker is running; the call has not answered yet.
  ASSERT_TRUE(sink->wait_for_message());
  EXPECT_FALSE(sink->answer().has_value());
  service.reset();  // cancels the transfer and waits for its worker
  // The answer has to exist as soon as reset returns, because the destructor waits for the worker.
  ASSERT_TRUE(sink->answer().has_value());
  EXPECT_EQ(error_text(*sink->answer()), kInterrupted);
  EXPECT_TRUE(install_dir_is_empty());
}

// The updater against a plain-http server on this machine, as with the local stand-in.
class PlainHttpUpdater : public ::testing::Test {
 protected:
  using Scripted = vorameline::download_manager::testing::ScriptedResponse;

  support::TempDir dir;
  support::MinisignKeys keys = support::make_minisign_keys(dir.path(), "release");
  // The server calls the lambda from its own thread, so the answers map is guarded by this mutex.
  std::mutex answers_mutex;
  std::map<std::string, Scripted> answers;  // by path; anything else is a 404
  // Declared after the map and its mutex, so it is constructed after them and destroyed before
  // them, and its callback never sees a dead map.
  vorameline::download_manager::testing::LoopbackServer server{[this](const std::string& path) {
    std::lock_guard lock(answers_mutex);
    auto it = answers.find(path);
    return it != answers.end() ? it->second : Scripted{404, {}, "absent"};
  }};
  std::unique_ptr<UpdateService> service;
  ipc::Router router;

  void SetUp() override {
    auto made = UpdateService::create(UpdateConfig{server.url("/updates/desktop/dev/latest.json"),
                                                   keys.public_key_setting(), "linux-x86_64", "0.16.3",
                                                   dir.path() / "data" / "updates"},
                                      [] {});
    ASSERT_TRUE(made.has_value()) << made.error();
    service = std::move(*made);
    register_update_commands(router, *service);
  }

  void answer(const std::string& path, Scripted response) {
    std::lock_guard lock(answers_mutex);
    answers[path] = std::move(response);
  }

  // Serves a manifest offering `version` with its installer at `installer_url`.
  void publish(const std::string& version, const std::string& installer_url, const std::string& signature) {
    Json m = Json::object();
    m["version"] = version;
    m["pub_date"] = "2024-05-01T12:30:00Z";
    m["platforms"] = Json{{"linux-x86_64", Json{{"url", installer_url}, {"signature", signature}}}};
    answer("/updates/desktop/dev/latest.json", Scripted{200, {"Content-Type: application/json"}, m.dump()});
  }

  std::string sign(const std::string& content) {
    const fs::path file = dir.path() / "to-sign";
    support::write_file(file, content);
    return support::minisign_sign(keys, file, "vorameline installer");
  }
};

TEST_F(PlainHttpUpdater, ChecksAndDownloadsOverPlainHttpOnThisMachine) {
  const std::string content = "#!/bin/sh\necho harmless\n";
  const std::string signature = sign(content);
  answer("/updates/desktop/dev/installer", Scripted{200, {}, content});

  // A manifest at the running version answers null, even with a text that is no signature in place
  // of one.
  publish("0.16.3", server.url("/updates/desktop/dev/installer"), "non signé");
  auto current = router.call("plugin:updater|check", Json{{"timeout", 10000}});
  ASSERT_TRUE(current.answer.has_value()) << current.answer.error();
  EXPECT_TRUE(current.answer->is_null()) << "the running version is not offered";

  publish("0.17.0", server.url("/updates/desktop/dev/installer"), signature);
  auto newer = router.call("plugin:updater|check", Json{{"timeout", 10000}});
  ASSERT_TRUE(newer.answer.has_value()) << newer.answer.error();
  ASSERT_FALSE(newer.answer->is_null());
  EXPECT_EQ((*newer.answer)["version"], "0.17.0");
  auto downloaded = router.call("plugin:updater|download",
                                Json{{"rid", (*newer.answer)["rid"]}, {"onEvent", kChannel}, {"timeout", 10000}});
  ASSERT_TRUE(downloaded.answer.has_value()) << downloaded.answer.error();
  EXPECT_TRUE(downloaded.answer->is_number_integer());
}

TEST_F(PlainHttpUpdater, AnInstallerOverPlainHttpElsewhereIsRefused) {
  const std::string refused = "l’adresse de l’installateur de mise à jour n’est pas en HTTPS";
  // Refused at check time: plain HTTP to another host, a loopback address placed only in the user
  // part, a host name that merely starts with localhost, and a scheme other than HTTP.
  for (const char* url : {"http://releases.example.invalid/installer", "http://127.0.0.1@releases.example.invalid/i",
                          "http://localhost.example.invalid/installer", "ftp://127.0.0.1/installer"}) {
    publish("0.17.0", url, sign("#!/bin/sh\n"));
    EXPECT_EQ(error_text(router.call("plugin:updater|check", Json{{"timeout", 10000}}).answer), refused) << url;
  }
}

TEST_F(PlainHttpUpdater, ARedirectOverPlainHttpIsNeverFollowed) {
  const std::string content = "#!/bin/sh\n";
  publish("0.17.0", server.url("/updates/desktop/dev/installer"), sign(content));
  // The installer path answers with a redirect to a plain-HTTP host; the check still succeeds
  // because it does not fetch the installer.
  answer("/updates/desktop/dev/installer",
         Scripted{302, {"Location: http://releases.example.invalid/installer"}, ""});
  auto offer = router.call("plugin:updater|check", Json{{"timeout", 10000}});
  ASSERT_TRUE(offer.answer.has_value()) << offer.answer.error();
  ASSERT_TRUE(offer.answer->is_object());
  // Followed, the transfer would fail to reach the other host instead.
  EXPECT_EQ(error_text(router.call("plugin:updater|download",
                                   Json{{"rid", (*offer.answer)["rid"]}, {"onEvent", kChannel}, {"timeout", 10000}})
                           .answer),
            "le serveur de mise à jour a répondu HTTP 302");

  // A redirect on the manifest itself is reported the same way and is not followed.
  answer("/updates/desktop/dev/latest.json",
         Scripted{302, {"Location: http://releases.example.invalid/latest.json"}, ""});
  EXPECT_EQ(error_text(router.call("plugin:updater|check", Json{{"timeout", 10000}}).answer),
            "le serveur de mise à jour a répondu HTTP 302");
}

TEST_F(Updater, AnHttpsManifestCannotOfferAnInstallerOverPlainHttp) {
  Json m = manifest("0.17.0", sign("#!/bin/sh\n", keys));
  // Loopback plain HTTP is accepted only when the endpoint itself is loopback; an HTTPS manifest
  // may not offer an installer over plain HTTP, even on this machine.
  m["platforms"]["linux-x86_64"]["url"] = "http://127.0.0.1:54321/updates/desktop/dev/installer";
  server.serve("/latest.json", {200, m.dump()});
  EXPECT_EQ(error_text(router.call("plugin:updater|check", Json{{"timeout", 10000}}).answer),
            "l’adresse de l’installateur de mise à jour n’est pas en HTTPS");
}

TEST(UpdateSettings, TheBuildSettingsMakeAService) {
  // The install folder is the data folder joined with "updates".
  const UpdateConfig config = build_update_config("/var/lib/vorameline-test");
  // The endpoint must be HTTPS, or plain HTTP on this machine.
  EXPECT_TRUE(config.endpoint.starts_with("https://") || vorameline::platform::is_loopback_http(config.endpoint))
      << config.endpoint;
  EXPECT_TRUE(config.endpoint.ends_with("/dev/latest.json"));
  EXPECT_EQ(config.current_version, "0.16.3");
  EXPECT_EQ(config.install_dir, fs::path("/var/lib/vorameline-test/updates"));
  EXPECT_FALSE(config.target.empty());
  auto service = UpdateService::create(config, [] {});
  EXPECT_TRUE(service.has_value()) << service.error();
}

TEST(UpdateSettings, APlainHttpEndpointOnThisMachineIsAccepted) {
  for (const char* endpoint : {"http://127.0.0.1:54321/updates/desktop/dev/latest.json",
                               "http://localhost:54321/updates/desktop/dev/latest.json", "http://[::1]/latest.json"}) {
    UpdateConfig config = build_update_config("/var/lib/vorameline-test");
    config.endpoint = endpoint;
    auto service = UpdateService::create(config, [] {});
    EXPECT_TRUE(service.has_value()) << endpoint << ": " << service.error();
  }
}

TEST(UpdateSettings, AnUnusableConfigurationIsRefused) {
  const UpdateConfig good = build_update_config("/var/lib/vorameline-test");
  const std::pair<const char*, std::function<void(UpdateConfig&)>> cases[] = {
      {"a plain-HTTP endpoint", [](UpdateConfig& c) { c.endpoint = "http://releases.example.invalid/latest.json"; }},
      {"a plain-HTTP endpoint that only names this machine as its user",
       [](UpdateConfig& c) { c.endpoint = "http://127.0.0.1@releases.example.invalid/latest.json"; }},
      {"a plain-HTTP endpoint on a longer name",
       [](UpdateConfig& c) { c.endpoint = "http://localhost.example.invalid/latest.json"; }},
      {"a key that is no key", [](UpdateConfig& c) { c.public_key = "bm90IGEga2V5"; }},
      {"a running version that is no version", [](UpdateConfig& c) { c.current_version = "dev"; }},
      {"a relative install folder", [](UpdateConfig& c) { c.install_dir = "updates"; }},
  };
  for (const auto& [name, edit] : cases) {
    UpdateConfig config = good;
    edit(config);
    EXPECT_FALSE(UpdateService::create(config, [] {}).has_value()) << name;
  }
}

}  // namespace
