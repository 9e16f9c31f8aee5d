/*
 * Table tests for the version order, the malformed versions parse_version must refuse, the RFC
 * 3339 checker, and read_release. The manifest tests start from one valid manifest with two
 * targets and apply a single edit per failure case. The failure table only requires a non-empty
 * error text.
 */
#include "updates/release_manifest.h"

#include <gtest/gtest.h>

using vorameline::Json;
using namespace vorameline::updates;

namespace {

Version v(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // On a parse failure the expectation is recorded and an empty Version is returned, so the table
  // keeps running.
  return parsed.value_or(Version{});
}

TEST(Versions, OrderTable) {
  // Each pair: the first sorts strictly before the second.
  const std::pair<const char*, const char*> ascending[] = {
      {"0.16.3", "0.16.4"},          {"0.16.9", "0.16.10"},       {"0.16.3", "0.17.0"},
      {"0.16.99", "1.0.0"},          {"0.17.0-rc.1", "0.17.0"},   {"0.17.0-alpha", "0.17.0-alpha.1"},
      {"0.17.0-alpha.1", "0.17.0-alpha.beta"}, {"0.17.0-beta.2", "0.17.0-beta.11"}, {"0.17.0-rc.1", "0.17.0-rc.2"},
      {"0.16.3", "0.17.0-rc.1"},     {"1.0.0-9", "1.0.0-a"},      {"2", "2.0.1"},
      {"0.16.3", "0.16.18446744073709551615"},
  };
  for (const auto& [low, high] : ascending) {
    // Both operators are checked, so the ordering must be consistent in each direction.
    EXPECT_TRUE(v(low) < v(high)) << low << " < " << high;
    EXPECT_TRUE(v(high) > v(low)) << high << " > " << low;
  }
  const std::pair<const char*, const char*> equal[] = {
      {"0.16.3", "0.16.3"}, {"0.16", "0.16.0"}, {"0.16.3+build.7", "0.16.3"}, {"1.0.0-rc.01", "1.0.0-rc.1"}};
  for (const auto& [a, b] : equal) EXPECT_TRUE(v(a) == v(b)) << a << " == " << b;
}

TEST(Versions, MalformedAreRefused) {
  // Among these, "0.16.3 " fails on its trailing space, and "99999999999999999999.0" fails on
  // 64-bit overflow.
  for (const char* text : {"", "v0.16.3", "0.16.", ".16.3", "0..3", "0.16.3-", "0.16.3-rc..1", "0.16.3+",
                           "0.16.3-rc_1", "0.16.x", "0.16.3 ", "99999999999999999999.0"})
    EXPECT_FALSE(parse_version(text).has_value()) << text;
}

TEST(Rfc3339, DateTimeTable) {
  for (const char* good : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-05-01 12:30:00Z",
                           "2024-05-01T12:30:00.123456+02:00", "2024-02-29T00:00:00-11:30", "2016-12-31T23:59:60Z"})
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  // The bad table covers: missing time or offset, month 13, 29 February of a common year, 31
  // April, hour 24, minute 60, an empty fraction, an offset without a colon, an offset hour of 24,
  // '/' separators, and trailing text.
  for (const char* bad : {"", "2024-05-01", "2024-05-01T12:30:00", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
                          "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z",
                          "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00+0200", "2024-05-01T12:30:00+24:00",
                          "2024/05/01T12:30:00Z", "2024-05-01T12:30:00Z trailing", "yesterday"})
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

// "linux-x86_64" is the target under test. "other-arch" is present so that reading the wrong entry
// would show up in the checks below.
Json manifest() {
  return Json::parse(R"({"version":"0.17.0","notes":"Corrections","pub_date":"2024-05-01T12:30:00Z",
    "platforms":{"linux-x86_64":{"url":"https://example.invalid/i","signature":"c2ln"},
                 "other-arch":{"url":"https://example.invalid/o","signature":"b3RoZXI="}}})");
}

TEST(ReleaseManifest, ReadsTheTargetEntry) {
  auto release = read_release(manifest(), "linux-x86_64");
  ASSERT_TRUE(release.has_value()) << release.error();
  EXPECT_EQ(release->version, "0.17.0");
  EXPECT_EQ(release->notes, "Corrections");
  EXPECT_EQ(release->pub_date, "2024-05-01T12:30:00Z");
  EXPECT_EQ(release->url, "https://example.invalid/i");
  EXPECT_EQ(release->signature, "c2ln");

  Json without_notes = manifest();
  without_notes.erase("notes");
  // value() throws if reading fails, so a manifest without notes must still be read successfully.
  EXPECT_EQ(read_release(without_notes, "linux-x86_64").value().notes, std::nullopt);
}

TEST(ReleaseManifest, FailuresTable) {
  const std::pair<const char*, std::function<void(Json&)>> cases[] = {
      {"no platforms", [](Json& m) { m.erase("platforms"); }},
      {"no entry for the target", [](Json& m) { m["platforms"].erase("linux-x86_64"); }},
      {"an entry that is not an object", [](Json& m) { m["platforms"]["linux-x86_64"] = "x"; }},
      {"no url", [](Json& m) { m["platforms"]["linux-x86_64"].erase("url"); }},
      {"an empty url", [](Json& m) { m["platforms"]["linux-x86_64"]["url"] = ""; }},
      {"a plain-HTTP url", [](Json& m) { m["platforms"]["linux-x86_64"]["url"] = "http://example.invalid/i"; }},
      {"no signature", [](Json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }},
      {"a signature that is not a text", [](Json& m) { m["platforms"]["linux-x86_64"]["signature"] = 5; }},
      {"no date", [](Json& m) { m.erase("pub_date"); }},
      {"a date that is not a date", [](Json& m) { m["pub_date"] = "2024-02-30T00:00:00Z"; }},
      {"no version", [](Json& m) { m.erase("version"); }},
      {"a malformed version", [](Json& m) { m["version"] = "latest"; }},
      {"notes that are not a text", [](Json& m) { m["notes"] = Json::array(); }},
      {"not an object", [](Json& m) { m = Json::array(); }},
  };
  // Each edit is applied to a fresh manifest, so every case breaks exactly one thing.
  for (const auto& [name, edit] : cases) {
    Json m = manifest();
    edit(m);
    auto release = read_release(m, "linux-x86_64");
    ASSERT_FALSE(release.has_value()) << name;
    EXPECT_FALSE(release.error().empty()) << name;
  }
}

}  // namespace
