/*
 * Checks the Router's dispatch by command name in three cases. A synchronous body is reached only
 * by its exact name, and an exception thrown in a body comes back as an error answer carrying its
 * message. A body that replies from another thread has its channel messages collected in order
 * ahead of the final answer, and anything sent after the first finish is dropped.
 */
#include "ipc/router.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using vorameline::ipc::Answer;
using vorameline::ipc::Json;
using vorameline::ipc::Reply;
using vorameline::ipc::Router;

TEST(Router, DispatchesByExactNameOnly) {
  Router router;
  int calls = 0;
  router.add_sync("desktop_storage_status", [&](const Json&) -> Answer {
    ++calls;
    return Json{{"ready", true}};
  });
  auto ok = router.call("desktop_storage_status");
  ASSERT_TRUE(ok.answer.has_value());
  EXPECT_EQ((*ok.answer)["ready"], true);

  // Different case, a trailing space and an unknown name are all refused with the same "command
  // <name> not found" text.
  for (const char* other : {"Desktop_Storage_Status", "desktop_storage_status ", "nope"}) {
    auto refused = router.call(other);
    ASSERT_FALSE(refused.answer.has_value()) << other;
    EXPECT_EQ(refused.answer.error(), Json("command " + std::string(other) + " not found"));
  }
  // Refused names never reach the body, so only the first call counts.
  EXPECT_EQ(calls, 1);
}

TEST(Router, AnExceptionInABodyBecomesARejection) {
  Router router;
  router.add_sync("boom", [](const Json&) -> Answer { throw std::runtime_error("disk on fire"); });
  auto outcome = router.call("boom");
  ASSERT_FALSE(outcome.answer.has_value());
  EXPECT_NE(outcome.answer.error().get<std::string>().find("disk on fire"), std::string::npos);
}

TEST(Router, ChannelMessagesArriveInOrderBeforeALateAnswerAndNothingAfterIt) {
  Router router;
  router.add("count", [](const Json& args, Reply reply) {
    int upto = args["upto"].get<int>();
    // Detached, so the body returns before any reply is sent; call must wait for finish to get the
    // answer.
    std::thread([reply, upto] {
      for (int i = 1; i <= upto; ++i) reply.send("onProgress", Json{{"n", i}});
      reply.finish(Json("done"));
      reply.send("onProgress", Json{{"n", -1}});  // too late: dropped
      reply.finish(Json("twice"));                // too late: dropped
    }).detach();
  });
  auto outcome = router.call("count", {{"upto", 50}, {"onProgress", {{"$channel", true}}}});
  ASSERT_TRUE(outcome.answer.has_value());
  EXPECT_EQ(*outcome.answer, Json("done"));
  // Exactly 50: the late n = -1 message is not recorded, and the answer stays "done" rather than
  // "twice".
  ASSERT_EQ(outcome.messages.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(outcome.messages[i].first, "onProgress");
    EXPECT_EQ(outcome.messages[i].second["n"], i + 1);
  }
}
