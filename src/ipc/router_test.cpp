#include "ipc/router.h"

#include <gtest/gtest.h>

#include <stdexcept>

using vorameline::ipc::Json;
using vorameline::ipc::Router;

TEST(Router, DispatchesByExactNameOnly) {
  Router router;
  int calls = 0;
  router.add("desktop_storage_status", [&](const Json&) -> vorameline::ipc::Answer {
    ++calls;
    return Json{{"ready", true}};
  });
  auto ok = router.invoke("desktop_storage_status", Json::object());
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)["ready"], true);

  for (const char* other : {"Desktop_Storage_Status", "desktop_storage_status ", "nope"}) {
    auto refused = router.invoke(other, Json::object());
    ASSERT_FALSE(refused.has_value()) << other;
    EXPECT_EQ(refused.error(), Json("command " + std::string(other) + " not found"));
  }
  EXPECT_EQ(calls, 1);
}

TEST(Router, AnExceptionInABodyBecomesARejection) {
  Router router;
  router.add("boom", [](const Json&) -> vorameline::ipc::Answer { throw std::runtime_error("disk on fire"); });
  auto answer = router.invoke("boom", Json::object());
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().get<std::string>().find("disk on fire"), std::string::npos);
}
