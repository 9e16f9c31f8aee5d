/*
 * Checks that two draws from the system random source differ and that an empty span succeeds.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>

using vorameline::platform::fill_random;

TEST(FillRandom, TwoDrawsDiffer) {
  std::array<std::uint8_t, 32> first{}, second{};
  ASSERT_TRUE(fill_random(first).has_value());
  ASSERT_TRUE(fill_random(second).has_value());
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
}

// An empty span leaves the fill loop with nothing to do.
TEST(FillRandom, EmptySpanSucceeds) {
  auto result = fill_random(std::span<std::uint8_t>());
  EXPECT_TRUE(result.has_value()) << result.error();
}
