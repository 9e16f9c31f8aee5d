/*
 * Parses and orders dotted release versions, validates RFC 3339 date-times, and reads one target's
 * entry from a release manifest. parse_version turns text into a Version. operator<=> then
 * compares the numbers with missing parts taken as zero, and falls back to pre-release identifiers
 * through compare_identifier and compare_digits. read_release checks fields in a fixed order
 * (object, version, notes, date, platform entry, url, signature) and returns the first failure as
 * a French message. It fills Release only after every check has passed.
 */
#include "updates/release_manifest.h"

#include <algorithm>
#include <charconv>

#include "platform/http_client.h"

namespace vorameline::updates {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// The result always holds at least one part. Empty input gives one empty part, and "a..b" gives an
// empty middle part. Callers reject these through is_identifier or is_digits.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Numeric identifiers of any length: fewer digits (without leading zeros) is smaller.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = strip(a);
  b = strip(b);
  // Example: "011" against "9" strips to "11" and "9"; the longer one wins, so "011" is greater.
  // Equal lengths fall back to character order, which for digits is numeric order.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = is_digits(a), b_number = is_digits(b);
  if (a_number && b_number) return compare_digits(a, b);
  // A numeric identifier always sorts before an alphanumeric one, e.g. "9" < "a".
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// Reads exactly `count` digits at `at` as a number.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // The bounds are checked before substr. Callers ask for at most 4 digits, so the int conversion
  // cannot overflow.
  if (at + count > text.size() || !is_digits(text.substr(at, count))) return std::nullopt;
  int value = 0;
  std::from_chars(text.data() + at, text.data() + at + count, value);
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12. is_rfc3339_date_time checks the range before calling, through
  // short-circuit evaluation.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<std::string> text_field(const Json& object, std::string_view key) {
  auto it = object.find(key);
  // A field present but not a string is treated exactly like a missing one.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  // Build metadata after '+' is validated and then dropped, so it never affects ordering.
  // "0.16.3+" fails, because its single empty part is not an identifier.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!is_identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  Version version;
  std::string_view core = text;
  // Only the first '-' starts the pre-release. Later dashes belong to identifiers, so "1.0.0-rc-1"
  // has the one identifier "rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  for (auto part : split(core, '.')) {
    std::uint64_t number = 0;
    if (!is_digits(part)) return std::nullopt;
    // from_chars reports an overflow past 2^64 − 1, so "99999999999999999999.0" is refused.
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    version.numbers.push_back(number);
  }
  return version;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  const std::size_t count = std::max(a.numbers.size(), b.numbers.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Missing trailing numbers count as zero: "2" compares as 2.0.0, which is below "2.0.1".
    const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
    const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (x != y) return x <=> y;
  }
  // A version with no pre-release is greater than the same numbers with one: 0.17.0-rc.1 < 0.17.0.
  if (a.prerelease.empty() != b.prerelease.empty())
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (auto order = compare_identifier(a.prerelease[i], b.prerelease[i]); order != 0) return order;
  // When all shared identifiers are equal, the longer list is greater: "alpha" < "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

bool is_rfc3339_date_time(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)
  auto year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  auto hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
  // The character checks run only after all six digits calls succeeded, which needs at least 19
  // characters, so t[4] through t[16] are in range.
  if (!year || !month || !day || !hour || !minute || !second || t[4] != '-' || t[7] != '-' || t[13] != ':' ||
      t[16] != ':' || (t[10] != 'T' && t[10] != 't' && t[10] != ' '))
    return false;
  // A seconds value of 60 is allowed so that a leap second like 23:59:60 passes.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 60)
    return false;
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    std::size_t end = at + 1;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
    // A '.' must be followed by at least one digit, so "…:00.Z" is refused.
    if (end == at + 1) return false;
    at = end;
  }
  // The min keeps substr in range. A text ending right after the seconds gives an empty offset,
  // which fails both checks below.
  std::string_view offset = t.substr(std::min(at, t.size()));
  if (offset == "Z" || offset == "z") return true;
  if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':') return false;
  auto offset_hour = digits(offset, 1, 2), offset_minute = digits(offset, 4, 2);
  return offset_hour && offset_minute && *offset_hour <= 23 && *offset_minute <= 59;
}

std::expected<Release, std::string> read_release(const Json& manifest, std::string_view target,
                                                 InstallerTransport transport) {
  if (!manifest.is_object()) return std::unexpected("le manifeste de mise à jour n’est pas un objet JSON");
  Release release;
  auto version = text_field(manifest, "version");
  if (!version || !parse_version(*version))
    return std::unexpected("le manifeste de mise à jour n’indique pas une version valide");
  release.version = *version;
  // An explicit null "notes" counts as no notes, the same as a missing key.
  if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string()) return std::unexpected("les notes du manifeste de mise à jour ne sont pas un texte");
    release.notes = notes->get<std::string>();
  }
  auto date = text_field(manifest, "pub_date");
  if (!date || !is_rfc3339_date_time(*date))
    return std::unexpected("la date de publication du manifeste de mise à jour est invalide");
  release.pub_date = *date;

  auto platforms = manifest.find("platforms");
  const Json* entry = nullptr;
  // A missing or non-object "platforms", and a missing or non-object entry for the target, all end
  // in the same "nothing for target" error.
  if (platforms != manifest.end() && platforms->is_object()) {
    if (auto found = platforms->find(target); found != platforms->end() && found->is_object()) entry = &*found;
  }
  const std::string where = " pour " + std::string(target);
  if (!entry) return std::unexpected("le manifeste de mise à jour ne propose rien" + where);
  auto url = text_field(*entry, "url");
  if (!url || url->empty())
    return std::unexpected("le manifeste de mise à jour ne donne pas l’adresse de l’installateur" + where);
  // Transport stays authenticated end to end, even though the installer is signed too; only a
  // transfer that never leaves this machine goes without.
  const bool loopback_allowed = transport == InstallerTransport::https_or_loopback_http;
  if (!url->starts_with("https://") && !(loopback_allowed && platform::is_loopback_http(*url)))
    return std::unexpected("l’adresse de l’installateur de mise à jour n’est pas en HTTPS");
  auto signature = text_field(*entry, "signature");
  if (!signature || signature->empty())
    return std::unexpected("le manifeste de mise à jour ne donne pas la signature de l’installateur" + where);
  // These fields are assigned only after every check has passed, so a failure never returns a
  // partly filled Release.
  release.url = *url;
  release.signature = *signature;
  return release;
}

}  // namespace vorameline::updates
