#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <utility>

using vorameline::platform::is_loopback_http;

TEST(LoopbackHttp, OnlyPlainHttpToThisMachine) {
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
