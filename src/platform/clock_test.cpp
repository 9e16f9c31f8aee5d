/*
 * Brackets now_millis_text between two system_clock readings. Checks that the result is a decimal
 * number with no sign and no leading zero.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>

using vorameline::platform::now_millis_text;

TEST(NowMillisText, IsTheCurrentTimeInWholeMilliseconds) {
  using namespace std::chrono;
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string text = now_millis_text();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) << text;
  EXPECT_NE(text.front(), '0') << text;
  const long long value = std::stoll(text);
  // A second of slack either way keeps the check from depending on the two clock readings agreeing
  // to the millisecond.
  EXPECT_GE(value, before - 1000) << text;
  EXPECT_LE(value, after + 1000) << text;
}
