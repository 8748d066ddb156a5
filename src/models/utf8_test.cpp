#include "models/utf8.h"

#include <gtest/gtest.h>

namespace vennic::utf8 {
namespace {

TEST(Utf8, CountsTakesAndTrimsByScalarValues) {
  const std::string s = "Привет 👋 мир";
  EXPECT_EQ(count(s), 12u);
  EXPECT_EQ(take(s, 8), "Привет 👋");
  EXPECT_EQ(skip(s, 9), "мир");
  EXPECT_EQ(take("ab", 5), "ab");
  EXPECT_EQ(trim("\u00a0\u3000 x y\t\n\u2029"), "x y");
  EXPECT_EQ(trim_start("  a "), "a ");
  EXPECT_EQ(trim_end("  a \u200a"), "  a");
  EXPECT_TRUE(is_blank(" \u2003\n"));
  EXPECT_FALSE(is_blank(" \u200b"));  // zero-width space is no White_Space
  // A cut never falls inside a character.
  EXPECT_EQ(floor_boundary(s, 1), 0u);
  EXPECT_EQ(floor_boundary(s, 2), 2u);
}

TEST(Utf8, InvalidBytesStayTotal) {
  const std::string bad = "a\xff\xc3(b\xed\xa0\x80";
  EXPECT_FALSE(valid(bad));
  EXPECT_TRUE(valid("ok ✓"));
  EXPECT_EQ(lossy(bad), "a\uFFFD\uFFFD(b\uFFFD\uFFFD\uFFFD");
  // One replacement per invalid sequence: the longest start of a character
  // that still fits counts as one, a byte that cannot continue it as another.
  struct {
    std::string in, out;
  } cases[] = {
      {"\xe2\x82(", "\uFFFD("},    // three-byte character cut short
      {"\xf0\x9f\x98", "\uFFFD"},  // four-byte character cut short at the end
      {"\xf0\x9f\x98\xf0\x9f\x98\x80", "\uFFFD\U0001F600"},
      {"\xe0\x80\x80", "\uFFFD\uFFFD\uFFFD"},            // overlong: E0 takes no 80
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xc0\xaf", "\uFFFD\uFFFD"},
      {"\x80\x80", "\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy(c.in), c.out) << c.out;
  EXPECT_EQ(count(bad), 8u);
  EXPECT_EQ(trim(std::string("\xe2\x80")), std::string("\xe2\x80"));  // a broken tail is no space
}

TEST(Utf8, LongAsciiRunsAroundABadByteAtEveryOffset) {
  // ASCII is skipped a word at a time: a bad byte or a character anywhere
  // inside or after such words must still be seen.
  for (std::size_t at = 0; at < 20; ++at) {
    const std::string head(at, 'a');
    const std::string tail(at % 9, 'z');
    EXPECT_FALSE(valid(head + "\xff" + tail)) << at;
    EXPECT_EQ(lossy(head + "\xff" + tail), head + "\uFFFD" + tail) << at;
    EXPECT_TRUE(valid(head + "ё" + tail)) << at;
    EXPECT_EQ(lossy(head + "\xe2\x82" + tail + "\xd1\x91"), head + "\uFFFD" + tail + "ё") << at;
  }
}

TEST(Utf8, LowerCase) {
  EXPECT_EQ(lower("ОТМЕНА Отменён ÀÉ Ab"), "отмена отменён àé ab");
  // Beyond the basic blocks: Ukrainian, accented Greek, Armenian, full-width.
  EXPECT_EQ(lower("Ґанок Ά Ա ＡＢ Ѣ ẞ"), "ґанок ά ա ａｂ ѣ ß");
  EXPECT_EQ(lower("İ"), "i\u0307");
  EXPECT_EQ(ascii_lower("ÀB.PNG"), "Àb.png");
}

}  // namespace
}  // namespace vennic::utf8
