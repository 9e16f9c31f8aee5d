#include "app/inline_scripts.h"

#include <gtest/gtest.h>

using vorameline::app::inline_script_hashes;

TEST(InlineScripts, HashesExactlyTheInlineText) {
  // Reference value: printf '%s' 'alert(1)' | openssl dgst -sha256 -binary | base64
  EXPECT_EQ(inline_script_hashes("<html><script>alert(1)</script></html>"),
            std::vector<std::string>{"'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"});
  // Whitespace belongs to the script: a different text, a different hash.
  EXPECT_NE(inline_script_hashes("<script> alert(1)</script>"), inline_script_hashes("<script>alert(1)</script>"));
}

TEST(InlineScripts, SkipsExternalScriptsButNotLookAlikes) {
  const char* html =
      "<script type=\"module\" crossorigin src=\"/assets/index.js\"></script>"
      "<SCRIPT data-src=\"x\">a()</SCRIPT>"
      "<script>b()</script>";
  auto hashes = inline_script_hashes(html);
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0], inline_script_hashes("<script>a()</script>")[0]);
}
