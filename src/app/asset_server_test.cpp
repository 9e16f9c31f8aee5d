/*
 * Tests the asset server against a small Brotli-packed table built in the fixture. The cases cover
 * content types, the HTML policy, the index fallback, refused and missing paths, the hidden bridge
 * script and a damaged entry. A separate test checks the policy text for hosted, local and
 * media-door origins. Each test calls server() after changing the fixture's entries, because that
 * call rebuilds the table that the server and page_bridge_script read.
 */
#include "app/asset_server.h"

#include "app/page_bridge.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

using namespace vorameline::app;

namespace {
// A small table built the way asset_embedder builds the real one.
class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/app.js", "text/javascript; charset=utf-8", "console.log('vm')", "");
    add("/host/page-bridge.js", "text/javascript; charset=utf-8", "install(globalThis);", "");
    add("/index.html", "text/html; charset=utf-8", "<html><script>boot()</script></html>", "'sha256-abc='");
    // The explicit length keeps the bytes after the embedded NUL, which gives a 10-byte body.
    add("/static/logo.png", "image/png", std::string("\x89PNG\r\n\x1a\n\0\1", 10), "");
  }
  // Packs `data` with Brotli at quality 9 into a buffer of the encoder's worst-case size plus
  // slack. It records the entry with the blob's current length as its offset, along with the
  // packed and raw sizes and the script hashes.
  void add(std::string_view path, std::string_view mime, const std::string& data, std::string_view hashes) {
    std::string packed(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
    std::size_t size = packed.size();
    BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(packed.data()));
    entries_.push_back({path, mime, blob_.size(), size, data.size(), hashes});
    blob_ += packed.substr(0, size);
  }
  AssetServer server() {
    // The table points into blob_'s bytes, so blob_ must not grow while a server or table_ is in
    // use.
    table_ = {entries_, reinterpret_cast<const uint8_t*>(blob_.data())};
    return AssetServer(table_, {"http://127.0.0.1:54321", "https://video.example", ""});
  }
  // Returns "" for a missing header, so the checks below cannot tell a missing header from an
  // empty one.
  static std::string header(const AssetResponse& r, std::string_view name) {
    for (const auto& [key, value] : r.headers)
      if (key == name) return value;
    return "";
  }
  std::vector<EmbeddedAsset> entries_;
  std::string blob_;
  AssetTable table_;
};
}  // namespace

TEST_F(AssetServerTest, ServesFilesWithTheirTypeAndHtmlWithItsPolicy) {
  auto s = server();
  auto script = s.serve("/assets/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "console.log('vm')");
  EXPECT_EQ(header(script, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(header(script, "Content-Security-Policy"), "") << "only HTML answers carry the policy";

  auto png = s.serve("/static/logo.png");
  EXPECT_EQ(png.body.size(), 10u) << "binary bodies keep their NUL bytes";

  auto index = s.serve("/");
  EXPECT_EQ(index.body, "<html><script>boot()</script></html>");
  EXPECT_NE(header(index, "Content-Security-Policy").find("script-src 'self' 'sha256-abc='"), std::string::npos);
}

TEST_F(AssetServerTest, AnswersPagePathsWithTheShellAndRefusesTheRest) {
  auto s = server();
  for (const char* page : {"/admin", "/admin/icons"}) EXPECT_EQ(s.serve(page).body, s.serve("/index.html").body) << page;
  EXPECT_EQ(s.serve("/missing.js").status, 404);
  // A ".." anywhere in the path is refused with 400 before any lookup.
  EXPECT_EQ(s.serve("/assets/../index.html").status, 400);
  EXPECT_EQ(s.serve("/ASSETS/app.js").status, 404) << "paths are case-sensitive";
}

TEST_F(AssetServerTest, TheBridgeScriptGoesToTheWindowNotToThePage) {
  auto s = server();
  EXPECT_EQ(s.serve("/host/page-bridge.js").status, 404);
  auto script = page_bridge_script(table_, "00ff9a", "app://localhost");
  ASSERT_TRUE(script.has_value()) << script.error();
  EXPECT_EQ(*script,
            "globalThis.__VORAMELINE_BRIDGE_CONFIG__ = {\"key\":\"00ff9a\",\"origin\":\"app://localhost\"};\n"
            "install(globalThis);");
  for (const char* key : {"", "00FF", "ab\"c", "ab\n"})
    EXPECT_FALSE(page_bridge_script(table_, key, "app://localhost").has_value()) << key;
  // Entry 1 is the bridge script, added second in SetUp; server() rebuilds table_ without it.
  entries_.erase(entries_.begin() + 1);
  server();
  EXPECT_FALSE(page_bridge_script(table_, "00ff9a", "app://localhost").has_value()) << "no script, no bridge";
}

TEST_F(AssetServerTest, DamagedEntryIsAnErrorNotGarbage) {
  entries_[0].size += 1;  // the recorded size no longer matches what decompresses
  auto s = server();
  EXPECT_EQ(s.serve("/assets/app.js").status, 500);
}

TEST(ContentSecurityPolicy, NamesTheConfiguredOrigins) {
  // The backend's trailing slash is dropped and its https origin yields a wss socket source. The
  // backend is left out of media-src because "https:" already covers it.
  auto hosted = content_security_policy({"https://abc.backend.example/", "https://www.video.example", ""}, "'sha256-x='");
  EXPECT_EQ(hosted,
            "default-src 'self'; script-src 'self' 'sha256-x='; base-uri 'self'; object-src 'none'; "
            "frame-ancestors 'none'; connect-src 'self' blob: https://abc.backend.example wss://abc.backend.example; "
            "img-src 'self' data: blob: https://abc.backend.example; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "media-src 'self' blob: https:; frame-src https://www.video.example; worker-src 'self' blob:; form-action 'self'");
  // A plain-http loopback backend gets a ws source and its own media-src entry. With no hash,
  // script-src is just 'self'; with no video origin, frame-src is 'none'.
  auto local = content_security_policy({"http://127.0.0.1:54321", "", ""}, "");
  EXPECT_NE(local.find("connect-src 'self' blob: http://127.0.0.1:54321 ws://127.0.0.1:54321;"), std::string::npos);
  EXPECT_NE(local.find("media-src 'self' blob: https: http://127.0.0.1:54321;"), std::string::npos);
  EXPECT_NE(local.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(local.find("frame-src 'none'"), std::string::npos);

  // The window's media door is a media source and nothing else.
  auto with_door = content_security_policy({"https://abc.backend.example", "", "http://127.0.0.1:40123/secret"}, "");
  EXPECT_NE(with_door.find("media-src 'self' blob: https: http://127.0.0.1:40123;"), std::string::npos) << with_door;
  // find equals rfind only when the port appears exactly once, so the door reaches media-src alone
  // and its "/secret" path is dropped.
  EXPECT_EQ(with_door.find("40123"), with_door.rfind("40123")) << "named once";
}
