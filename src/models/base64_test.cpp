#include "models/base64.h"

#include <gtest/gtest.h>

namespace vennic::base64 {
namespace {

// Decoding goes a group of four characters at a time with the last partial
// group apart: every length, a bad character at every position, and
// non-zero unused bits in each tail length must come out right.
TEST(Base64, DecodesEveryLengthAndRefusesEveryBadPosition) {
  std::string bytes;
  for (int len = 0; len <= 13; ++len) {
    const std::string padded = encode(bytes);
    const std::string bare = padded.substr(0, padded.find('='));
    EXPECT_EQ(decode(padded, Alphabet::kStandard, Padding::kRequired), bytes) << len;
    EXPECT_EQ(decode(bare, Alphabet::kStandard, Padding::kNone), bytes) << len;
    for (std::size_t at = 0; at < bare.size(); ++at) {
      std::string bad = padded;
      bad[at] = '*';
      EXPECT_FALSE(decode(bad, Alphabet::kStandard, Padding::kRequired)) << len << " at " << at;
      bad[at] = '=';
      EXPECT_FALSE(decode(bad, Alphabet::kStandard, Padding::kRequired)) << len << " = at " << at;
    }
    bytes.push_back(static_cast<char>(0xF0 + len));
  }
  EXPECT_EQ(decode("-_-_", Alphabet::kUrlSafe, Padding::kRequired), std::string("\xfb\xff\xbf"));
  EXPECT_FALSE(decode("-_-_", Alphabet::kStandard, Padding::kRequired));
  for (const char* unused_bits : {"QR==", "QUJ=", "QUJDRB==", "QUJDREV="})
    EXPECT_FALSE(decode(unused_bits, Alphabet::kStandard, Padding::kRequired)) << unused_bits;
}

}  // namespace
}  // namespace vennic::base64
