/*
 * Checks the pacing, the cap and the key masking of ReplyText from outside. The pacing tests pass
 * hand-made time points, so they need no sleeping. Tests that take a final batch also compare
 * given() with the text handed out, since that is what gets stored.
 */
#include "generation/reply_text.h"

#include <gtest/gtest.h>

#include "nanogpt/key_mask.h"

namespace vennic::generation {
namespace {

using namespace std::chrono_literals;
using Clock = ReplyText::Clock;

TEST(ReplyText, BatchesArePacedAndHoldEverythingReceivedSince) {
  ReplyText text(1000, 40ms);
  const Clock::time_point t0{std::chrono::seconds(100)};
  EXPECT_EQ(text.due_at(), Clock::time_point::max());
  ASSERT_TRUE(text.add("a "));
  EXPECT_EQ(text.take_due(t0), "a ");  // the first text goes out at once
  ASSERT_TRUE(text.add("b "));
  ASSERT_TRUE(text.add("c "));
  EXPECT_EQ(text.take_due(t0 + 39ms), "");
  EXPECT_EQ(text.due_at(), t0 + 40ms);
  EXPECT_EQ(text.take_due(t0 + 40ms), "b c ");
  EXPECT_EQ(text.due_at(), Clock::time_point::max());
  ASSERT_TRUE(text.add("d"));
  // The last batch left at t0 + 40ms, so "d" is due only at t0 + 80ms; take_rest hands it out
  // without waiting.
  EXPECT_EQ(text.take_due(t0 + 50ms), "");
  EXPECT_EQ(text.take_rest(), "d");
  EXPECT_EQ(text.given(), "a b c d");
}

TEST(ReplyText, ZeroIntervalGivesEveryPieceAlone) {
  ReplyText text(1000, 0ms);
  const Clock::time_point t0{std::chrono::seconds(1)};
  for (const char* piece : {"Hel", "lo", "!"}) {
    ASSERT_TRUE(text.add(piece));
    // The same t0 works each time: with a zero interval, due_at equals the last send time, and now
    // is not before it.
    EXPECT_EQ(text.take_due(t0), piece);
  }
  EXPECT_EQ(text.take_rest(), "");
}

TEST(ReplyText, TheCapCutsInScalarValuesAndAddsTheNote) {
  ReplyText text(5, 0ms);
  ASSERT_TRUE(text.add("абв"));
  // Three characters are in and three more would pass 5, so two of them fit. Cyrillic letters take
  // two bytes each in UTF-8, so a cap counted in bytes would cut earlier.
  EXPECT_FALSE(text.add("где"));  // passes the cap: cut after "г"
  EXPECT_TRUE(text.capped());
  EXPECT_FALSE(text.add("ж"));
  EXPECT_EQ(text.take_rest(), "абвгд\n\nОтвет обрезан: слишком длинный");
  EXPECT_EQ(text.given(), "абвгд\n\nОтвет обрезан: слишком длинный");

  ReplyText exact(3, 0ms);
  EXPECT_TRUE(exact.add("абв"));  // reaching the cap is no cut
  EXPECT_FALSE(exact.capped());
}

TEST(ReplyText, AnEchoedKeyIsMaskedAlsoWhenSplitBetweenPieces) {
  // The mask looks for remembered keys, so the authorization call comes before any text is added;
  // its result is not needed.
  const std::string key = "sk-reply-echo-0123456789";
  (void)nanogpt::authorization(key);
  struct Case {
    std::vector<std::string> pieces;
    std::string given;
  } cases[] = {
      {{"my key is " + key + "."}, "my key is …6789."},
      {{"my key is sk-reply-", "echo-0123456789 ok"}, "my key is …6789 ok"},
      {{"s", "k", "-reply-echo-01234", "56789"}, "…6789"},
      // A start of the key that never completes is text, unless it is long
      // enough to be looked for: then it goes out masked at the end.
      {{"ask-"}, "ask-"},
      {{"sk-reply-echo"}, "…"},
  };
  for (const auto& c : cases) {
    ReplyText text(1000, 0ms);
    std::string sent;
    for (const auto& p : c.pieces) {
      ASSERT_TRUE(text.add(p));
      sent += text.take_due(Clock::now());
      // Checked after each piece, since text already sent cannot be taken back.
      EXPECT_EQ(sent.find("sk-reply-echo"), std::string::npos) << p;
    }
    sent += text.take_rest();
    EXPECT_EQ(sent, c.given) << c.pieces.front();
    EXPECT_EQ(text.given(), c.given);
  }
}

}  // namespace
}  // namespace vennic::generation
