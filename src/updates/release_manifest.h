#pragma once
// The release manifest the maker publishes, and the version order that decides whether it
// offers something newer than the running program.
//
// Manifest: {"version", "notes", "pub_date", "platforms": {target: {"url", "signature"}}}.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json.h"

namespace vorameline::updates {

// Dotted numbers with an optional pre-release ("0.17.0-rc.2") and build metadata ("+abc").
struct Version {
  std::vector<std::uint64_t> numbers;  // "0.16" and "0.16.0" are the same version
  std::vector<std::string> prerelease;
};

std::optional<Version> parse_version(std::string_view text);
// Numbers first; then a pre-release sorts before its release, pre-release identifiers compare
// numerically when both are numbers, numbers before words, and a longer list after its prefix.
// Build metadata never counts.
std::strong_ordering operator<=>(const Version& a, const Version& b);
inline bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

// "2024-05-01T12:30:00Z", "2024-05-01t12:30:00.25+02:00", …: a real calendar date and time.
bool is_rfc3339_date_time(std::string_view text);

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string pub_date;
  std::string url;        // address of the installer: HTTPS, or plain http on this machine (see below)
  std::string signature;  // minisign signature of the installer, as the manifest gives it
};

// How the installer may be fetched. A manifest that this machine served over plain http (the
// local stand-in of development builds) may point at an installer on this machine the same way;
// any other manifest names an HTTPS installer.
enum class InstallerTransport { https, https_or_loopback_http };

// Reads the entry of `target`; every missing or malformed field fails with a text.
std::expected<Release, std::string> read_release(const Json& manifest, std::string_view target,
                                                 InstallerTransport transport = InstallerTransport::https);

}  // namespace vorameline::updates
