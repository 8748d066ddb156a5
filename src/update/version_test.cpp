// The strict version parser, the extended order and the release sort.
#include "update/version.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/update.h"

namespace vennic::update {
namespace {

TEST(ParseVersion, AcceptsStrictSemverAfterTrimAndLeadingVs) {
  struct Case {
    const char* in;
    const char* canonical;  // nullptr: refused
  };
  // White space is trimmed before any "v" is dropped, so "v 1.2.3" keeps its inner space and is
  // refused. 18446744073709551615 is 2^64 - 1, the largest value a number can hold; one more is
  // refused rather than wrapped. A leading zero is refused in the pre-release "01" but kept in the
  // build identifier "007".
  const Case cases[] = {
      {"1.2.3", "1.2.3"},
      {"  v1.2.0 \n", "1.2.0"},
      {"vv1.2.3", "1.2.3"},
      {"\u00a01.2.3\u2003", "1.2.3"},
      {"0.0.0", "0.0.0"},
      {"1.0.0-alpha.1-x.0+build.007.a-b", "1.0.0-alpha.1-x.0+build.007.a-b"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"V1.2.0", nullptr},
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"01.2.0", nullptr},
      {"1.02.0", nullptr},
      {"1.2.3-01", nullptr},
      {"1.2.3-", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3+", nullptr},
      {"1.2.3+a_b", nullptr},
      {"1.2.3-é", nullptr},
      {"v 1.2.3", nullptr},
      {"18446744073709551616.0.0", nullptr},
      {"+1.2.3", nullptr},
      {"1.2.3 x", nullptr},
      {"", nullptr},
      {"soon", nullptr},
  };
  for (const auto& c : cases) {
    const auto v = parse_version(c.in);
    if (c.canonical == nullptr) {
      // Has to be fatal: error() must not be called on a result that holds a value.
      ASSERT_FALSE(v.has_value()) << c.in;
      // The prefix is spelled out instead of taken from kBadVersionPrefix, so a change to the
      // constant fails here.
      EXPECT_EQ(v.error(), std::string("Некорректная версия: ") + c.in) << c.in;
    } else {
      ASSERT_TRUE(v.has_value()) << c.in << ": " << v.error();
      EXPECT_EQ(v->canonical(), c.canonical) << c.in;
    }
  }
}

TEST(VersionOrder, PrecedenceThenBuildMetadata) {
  // Each is strictly lower than the next.
  const char* ascending[] = {
      "0.9.0",        "0.10.0-alpha",  "0.10.0-alpha.1", "0.10.0-alpha.beta",
      "0.10.0-beta",  "0.10.0-beta.2", "0.10.0-beta.11", "0.10.0-rc.1",
      "0.10.0",       "0.10.0+0",      "0.10.0+00",      "0.10.0+1",
      "0.10.0+01",    "0.10.0+01.0",   "0.10.0+a",       "0.10.0+b",
      "0.10.25-rc.1", "0.10.25",       "0.10.25+1",      "0.10.26-beta",
      "0.11.0",       "1.0.0",         "10.0.0",
  };
  std::vector<Version> vs;
  // The result is dereferenced unchecked, so every string in the table has to be a valid version.
  for (const char* s : ascending) vs.push_back(*parse_version(s));
  for (std::size_t i = 0; i < vs.size(); ++i) {
    for (std::size_t j = 0; j < vs.size(); ++j) {
      // The indices' own <=> gives the expected answer. All 23 x 23 pairs are compared, so both
      // directions are covered and i == j demands equal.
      EXPECT_EQ(compare(vs[i], vs[j]), i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
  EXPECT_EQ(compare(*parse_version("v1.0.0+x"), *parse_version("1.0.0+x")), std::strong_ordering::equal);
}

ReleaseEntry entry(std::string version, std::string title = "") {
  ReleaseEntry e;
  e.version = std::move(version);
  e.title = std::move(title);
  return e;
}

std::vector<std::string> titles(const std::vector<ReleaseEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.title);
  return out;
}

TEST(SortReleases, NewestFirstStableAndTextOrderForInvalidVersions) {
  std::vector<ReleaseEntry> es = {entry("0.9.0", "a"), entry("0.10.0", "b"), entry("0.10.0-beta", "c"),
                                  entry("v0.10.0", "d"), entry("0.10.0+1", "e")};
  sort_releases(es);
  // Build metadata puts "e" above "b" and "d", which are the same version once the "v" is dropped
  // and so keep their input order; the pre-release "c" comes below them.
  EXPECT_EQ(titles(es), (std::vector<std::string>{"e", "b", "d", "c", "a"}));

  std::vector<ReleaseEntry> texts = {entry("b", "1"), entry("ab", "2"), entry("a", "3"), entry("b", "4")};
  sort_releases(texts);
  // None of these parses, so the texts themselves are ordered, highest first, with the two "b"
  // entries still in input order.
  EXPECT_EQ(titles(texts), (std::vector<std::string>{"1", "4", "2", "3"}));
}

TEST(SortReleases, CyclicComparisonsStillEndAndKeepEveryEntry) {
  // 10.0.0 > 9.0.0 by version, 9.0.0 > 5x and 5x > 10.0.0 by text: a cycle.
  const char* pool[] = {"10.0.0", "9.0.0", "5x", "1.0.0-rc", "zz", "", "2.0.0", "2.0.0+b", "v3.0.0", "3"};
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<ReleaseEntry> es;
    const std::size_t n = 1 + rng() % 300;
    // The index as title makes each entry unique even when versions repeat, so a lost or doubled
    // one shows.
    for (std::size_t i = 0; i < n; ++i) es.push_back(entry(pool[rng() % std::size(pool)], std::to_string(i)));
    auto before = titles(es);
    sort_releases(es);
    auto after = titles(es);
    ASSERT_EQ(after.size(), before.size());
    // With a cycle there is no single right order, so only the set of titles is compared.
    std::ranges::sort(before);
    std::ranges::sort(after);
    EXPECT_EQ(after, before) << "round " << round;
  }
}

}  // namespace
}  // namespace vennic::update
