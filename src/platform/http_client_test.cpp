/*
 * Checks the loopback URL test against look-alike URLs, and checks against a scripted local server
 * how http_get handles redirects.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include "download_manager/loopback_server.h"

#include <string>
#include <utility>

using vorameline::platform::is_loopback_http;

TEST(LoopbackHttp, OnlyPlainHttpToThisMachine) {
  // Upper-case schemes and hosts still count and ports do not matter; a look-alike host, a user
  // part or a missing scheme is refused.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:54321/updates/desktop/dev/latest.json", true},
      {"http://localhost/x", true},
      {"HTTP://LocalHost:8080/x", true},
      {"http://[::1]:54321/x", true},
      {"https://127.0.0.1/x", false},
      {"http://example.org/x", false},
      {"http://10.0.0.1/x", false},
      {"http://localhost.example.org/x", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://127.0.0.1@example.org/x", false},
      {"http://localhost:80@example.org/x", false},
      {"ftp://localhost/x", false},
      {"//localhost/x", false},
      {"localhost/x", false},
      {"", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(is_loopback_http(url), loopback) << url;
}

namespace {

using vorameline::download_manager::testing::LoopbackServer;
using vorameline::download_manager::testing::ScriptedResponse;
using vorameline::platform::http_get;
using vorameline::platform::HttpCallbacks;
using vorameline::platform::HttpGet;

struct Fetched {
  long status = 0;
  std::string body;
};

// Runs one GET and keeps the last status given to on_head, with the body pieces joined in order. A
// failed transfer fails the test but still returns what arrived.
Fetched fetch(const std::string& url, bool follow_redirects) {
  Fetched fetched;
  HttpCallbacks callbacks;
  callbacks.on_head = [&](const auto& head) {
    fetched.status = head.status;
    return true;
  };
  callbacks.on_data = [&](std::span<const std::uint8_t> piece) {
    fetched.body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  };
  auto result = http_get(HttpGet{url, {}, std::nullopt, follow_redirects, false}, callbacks);
  EXPECT_TRUE(result.has_value());
  return fetched;
}

}  // namespace

TEST(HttpGet, FollowsARedirectOnlyWhenAsked) {
  LoopbackServer server([](const std::string& path) {
    if (path == "/moved") return ScriptedResponse{302, {"Location: /here"}, "see /here"};
    if (path == "/here") return ScriptedResponse{200, {}, "arrived"};
    return ScriptedResponse{404, {}, ""};
  });
  const Fetched followed = fetch(server.url("/moved"), true);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");  // the redirect's own body is not part of the answer

  const Fetched kept = fetch(server.url("/moved"), false);
  // When not following, the 302 itself is delivered as the answer.
  EXPECT_EQ(kept.status, 302);
}

TEST(HttpGet, AThreeHundredWithoutTargetIsTheAnswer) {
  LoopbackServer server([](const std::string&) { return ScriptedResponse{304, {}, ""}; });
  // A 304 carries no Location, so even when following it is the final answer.
  EXPECT_EQ(fetch(server.url("/x"), true).status, 304);
}
