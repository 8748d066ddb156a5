/*
 * Turns version text into three numbers and two lists of identifiers, and puts such versions in a
 * total order. Parsing checks each identifier for characters and emptiness, and the comparisons
 * rely on that. The order goes by the numbers, then the pre-release, then the build metadata, so
 * two versions that differ only in build metadata are not equal.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

#include "models/utf8.h"

namespace vennic::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view s) { return !s.empty() && std::ranges::all_of(s, is_digit); }

// A decimal number without leading zeros that fits 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  // The digit test also refuses an empty text and a minus sign, and "0" alone passes the
  // leading-zero rule.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // A value too large for 64 bits is reported through `ec`, so it is refused rather than wrapped.
  return ec == std::errc() && end == s.data() + s.size();
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-].
bool split_identifiers(std::string_view s, bool numeric_no_leading_zero, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The empty case catches a missing list, a doubled dot and a dot at either end.
    if (id.empty() || !std::ranges::all_of(id, is_ident_char)) return false;
    // Set for pre-releases only: `-01` is refused, `+01` is accepted, and `-0a` passes because it
    // is not all digits.
    if (numeric_no_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Two all-digit texts by value (leading zeros ignored), then fewer digits first.
std::strong_ordering compare_digit_runs(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view() : s.substr(nz);
  };
  const std::string_view av = strip(a), bv = strip(b);
  // Without leading zeros the longer run is the larger number, so 10 beats 9. Nothing is
  // converted, so runs of any length compare without overflow.
  if (av.size() != bv.size()) return av.size() <=> bv.size();
  if (const auto c = compare_bytes(av, bv); c != 0) return c;
  // Same value: "1" comes before "01". This keeps differing build texts from comparing equal.
  return a.size() <=> b.size();
}

std::strong_ordering compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A release ranks above its own pre-releases: 1.0.0 is newer than 1.0.0-rc.
  if (a.empty() != b.empty()) return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = all_digits(a[i]), bn = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (an && bn) {
      c = compare_digit_runs(a[i], b[i]);  // no leading zeros here: by value
    } else if (an != bn) {
      // Numeric identifiers rank below those with letters or hyphens, so `-1` is older than
      // `-alpha`.
      c = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = compare_bytes(a[i], b[i]);
    }
    if (c != 0) return c;
  }
  // With a common start the longer list is higher: `alpha` is below `alpha.1`.
  return a.size() <=> b.size();
}

std::strong_ordering compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = all_digits(a[i]), bn = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (an && bn) {
      c = compare_digit_runs(a[i], b[i]);
    } else if (an != bn) {
      c = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = compare_bytes(a[i], b[i]);
    }
    if (c != 0) return c;
  }
  // Also covers "no build metadata is lower than some".
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

std::string Version::canonical() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  // Quotes the text as it was passed in, with its spaces and any `v`.
  const auto fail = [text] { return std::unexpected(std::string(kBadVersionPrefix) + std::string(text)); };
  std::string_view s = utf8::trim(text);
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);

  Version v;
  std::string_view core = s;
  // Split off before the hyphen search, because build metadata may contain hyphens: in `1.2.3+a-b`
  // the hyphen starts no pre-release.
  if (const std::size_t plus = s.find('+'); plus != std::string_view::npos) {
    if (!split_identifiers(s.substr(plus + 1), false, v.build)) return fail();
    core = s.substr(0, plus);
  }
  // Only the first hyphen separates, so `1.0.0-a-b` has the single identifier `a-b`.
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    if (!split_identifiers(core.substr(dash + 1), true, v.pre)) return fail();
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.', start);
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return fail();
    const std::string_view num = core.substr(start, last ? std::string_view::npos : dot - start);
    if (!parse_number(num, *parts[i])) return fail();
    start = dot + 1;
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (const auto c = a.major <=> b.major; c != 0) return c;
  if (const auto c = a.minor <=> b.minor; c != 0) return c;
  if (const auto c = a.patch <=> b.patch; c != 0) return c;
  if (const auto c = compare_pre(a.pre, b.pre); c != 0) return c;
  return compare_build(a.build, b.build);
}

}  // namespace vennic::update
