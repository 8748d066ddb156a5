// Semantic versions: the strict parser and the order used by the update
// check.
//
// The order is Semantic Versioning 2.0.0 precedence extended to build
// metadata, so that two versions compare equal only when every part is
// equal: no build metadata sorts below any, all-digit build identifiers
// compare by value and then by length ("0" < "00" < "1" < "01"), and sort
// below other identifiers, which compare by ASCII bytes.
//
// Thread-safety: pure functions.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::update {

inline constexpr std::string_view kBadVersionPrefix = "Некорректная версия: ";

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build-metadata identifiers

  // "M.m.p", then "-pre" and "+build" when present.
  [[nodiscard]] std::string canonical() const;
};

// Trims Unicode white space, drops every leading lower-case "v", then
// parses the rest by the SemVer 2.0.0 grammar (no leading zeros in numbers
// or numeric pre-release identifiers, each number within 64 bits). The
// error is kBadVersionPrefix followed by `text` exactly as given.
[[nodiscard]] std::expected<Version, std::string> parse_version(std::string_view text);

// The extended order described above; a total order on valid versions.
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }
inline std::strong_ordering operator<=>(const Version& a, const Version& b) { return compare(a, b); }

}  // namespace vennic::update
