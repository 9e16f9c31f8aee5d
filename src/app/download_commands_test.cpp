// Downloads through the command table, as the client calls them.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "download_manager/loopback_server.h"
#include "ipc/testing/recording_sink.h"
#include "media_crypto/sha256.h"
#include "platform/clock.h"
#include "platform/hex.h"
#include "platform/random.h"
#include "platform/testing/temp_dir.h"

using namespace vorameline;
using namespace vorameline::app;
using download_manager::testing::LoopbackServer;
using download_manager::testing::ScriptedResponse;
using download_manager::testing::patterned_body;

namespace {
// Hex text of the SHA-256 of `bytes`, in the form the request's sha256 field carries.
std::string sha256_hex(const std::string& bytes) {
  media_crypto::Sha256 digest;
  digest.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return platform::to_hex(digest.finish().value());
}

class DownloadCommandsTest : public ::testing::Test {
 protected:
  // Each test starts a full application in a fresh temporary data directory with an in-memory
  // credential store, so commands go through the real command table.
  void SetUp() override {
    Options options;
    options.data_dir = temp_.path();
    app_ = std::move(start_application(options, {{&store_, platform::fill_random, platform::now_millis_text}}).value());
  }
  // Builds the arguments as the client sends them, with byteSize and sha256 taken from `body` and
  // the progress channel written as {"$channel": 1}.
  Json download_args(const std::string& url, const std::string& body) {
    return {{"request",
             {{"transferId", "t1"}, {"accountId", "acc"}, {"resourceId", "res"}, {"version", "1.0.0"},
              {"mimeType", "audio/mpeg"}, {"byteSize", body.size()}, {"sha256", sha256_hex(body)}, {"accessUrl", url}}},
            {"onProgress", {{"$channel", 1}}}};
  }

  vorameline::testing::TempDir temp_;
  platform::MemoryCredentialStore store_;
  std::unique_ptr<Application> app_;
};
}  // namespace

TEST_F(DownloadCommandsTest, ProgressAndTheInspectionReachTheClientInTheirShapes) {
  const std::string body = patterned_body(1024 * 1024 + 5);
  LoopbackServer server([&](const std::string&) {
    ScriptedResponse r;
    r.body = body;
    return r;
  });
  const Json identity = {{"request", {{"accountId", "acc"}, {"resourceId", "res"}}}};
  // Before the download, the resource is absent and every descriptive field is null.
  EXPECT_EQ(app_->router.call("resource_inspect", identity).answer->dump(),
            R"({"resourceId":"res","version":null,"mimeType":null,"byteSize":null,"sha256":null,"state":"absent",)"
            R"("chunkSize":null,"chunkCount":null})");

  auto outcome = app_->router.call("download_resource_to_store", download_args(server.url("/r"), body));
  ASSERT_TRUE(outcome.answer.has_value()) << outcome.answer.error();
  // 1048581 bytes in 1048576-byte chunks give 2 chunks: one full chunk and one of 5 bytes.
  const std::string valid = R"({"resourceId":"res","version":"1.0.0","mimeType":"audio/mpeg","byteSize":1048581,"sha256":")" +
                            sha256_hex(body) + R"(","state":"valid","chunkSize":1048576,"chunkCount":2})";
  EXPECT_EQ(outcome.answer->dump(), valid);
  EXPECT_EQ(app_->router.call("resource_inspect", identity).answer->dump(), valid);
  // Progress starts at 0 received bytes in the downloading state, and the last message reports all
  // bytes while verifying.
  ASSERT_GE(outcome.messages.size(), 2u);
  EXPECT_EQ(outcome.messages.front().first, "onProgress");
  EXPECT_EQ(outcome.messages.front().second.dump(), R"({"state":"downloading","receivedBytes":0,"totalBytes":1048581})");
  EXPECT_EQ(outcome.messages.back().second.dump(),
            R"({"state":"verifying","receivedBytes":1048581,"totalBytes":1048581})");
}

TEST_F(DownloadCommandsTest, EndingTheRunCancelsATransferAndWaitsForItsAnswer) {
  const std::string body = patterned_body(2 * 1024 * 1024);
  // 2 MiB in 1024-byte pieces sent 5 ms apart means about 2048 pieces and over ten seconds, so the
  // transfer is still running when the application is reset.
  LoopbackServer server([&](const std::string&) {
    ScriptedResponse r;
    r.body = body;
    r.piece_size = 1024;
    r.delay_between_pieces = std::chrono::milliseconds(5);
    return r;
  });
  auto sink = std::make_shared<ipc::testing::RecordingSink>();
  app_->router.invoke("download_resource_to_store", download_args(server.url("/slow"), body), ipc::Reply(sink));
  ASSERT_TRUE(sink->wait_for_message());  // the transfer is under way on its own thread

  // Destroying the application must cancel the transfer and join its thread, so the answer is
  // already recorded on the next line.
  app_.reset();
  auto answer = sink->answer();
  ASSERT_TRUE(answer.has_value()) << "the transfer's thread was still running after its state was gone";
  ASSERT_FALSE(answer->has_value());
  // Cancellation comes back as the non-retryable cancelled record.
  EXPECT_EQ(answer->error().dump(), R"({"code":"cancelled","message":"Téléchargement annulé.","retryable":false})");
}
