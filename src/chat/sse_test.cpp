#include "chat/sse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vennic::chat {
namespace {

// Feeds the chunks in order; the pieces read and whether [DONE] was seen.
std::pair<std::vector<std::string>, bool> read(const std::vector<std::string>& chunks) {
  SseReader r;
  std::vector<std::string> pieces;
  bool done = false;
  for (const auto& c : chunks) done = r.feed(c, pieces) || done;
  return {pieces, done};
}

std::string delta(const std::string& s) { return R"({"choices":[{"delta":{"content":")" + s + R"("}}]})"; }

TEST(SseReader, LinesPayloadsAndFallbacks) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::string> pieces;
    bool done;
  };
  const std::vector<Case> cases = {
      {"plain", {"data: " + delta("Hel") + "\n\n", "data: " + delta("lo") + "\n\n", "data: [DONE]\n\n"},
       {"Hel", "lo"}, true},
      {"CRLF, comments, event lines, blanks",
       {": ping\r\n", "event: message\r\nid: 3\r\n\r\n", "data: " + delta("x") + "\r\n"}, {"x"}, false},
      {"bare JSON object line", {R"({"choices":[{"text":"x"}]})" "\n"}, {"x"}, false},
      {"[DONE] without a blank stops everything after it",
       {"data:[DONE]\ndata: " + delta("late") + "\n"}, {}, true},
      {"a bare [DONE] line is skipped", {"[DONE]\ndata: " + delta("y") + "\n"}, {"y"}, false},
      {"null delta falls back to message, then text",
       {R"(data: {"choices":[{"delta":{"content":null},"message":{"content":"m"}}]})" "\n",
        R"(data: {"choices":[{"delta":{},"text":"t"}]})" "\n"},
       {"m", "t"}, false},
      {"empty piece sends nothing", {"data: " + delta("") + "\n"}, {}, false},
      {"non-JSON, a repeated key and error objects without a message string are skipped",
       {"data: nope\n", "data: {\"a\":1,\"a\":2}\n", R"(data: {"error":{"code":500}})" "\n",
        R"(data: {"error":"boom"})" "\n"},
       {}, false},
      {"an event split across chunks",
       {"da", "ta: {\"choices\":[{\"del", "ta\":{\"content\":\"ok\"}}]}", "\n"}, {"ok"}, false},
      {"a Cyrillic letter split between chunks", {R"(data: {"choices":[{"delta":{"content":")" "\xd0", "\xb6" R"("}}]})" "\n"}, {"ж"}, false},
      {"the last line without a line feed is never read", {"data: " + delta("a") + "\ndata: " + delta("b")},
       {"a"}, false},
      {"invalid UTF-8 becomes U+FFFD", {"data: " + delta("a\xff") + "\n"}, {"a\uFFFD"}, false},
  };
  for (const auto& c : cases) {
    auto [pieces, done] = read(c.chunks);
    EXPECT_EQ(pieces, c.pieces) << c.name;
    EXPECT_EQ(done, c.done) << c.name;
  }
}

TEST(SseReader, AnErrorObjectEndsTheStreamAndKeepsItsMessage) {
  SseReader r;
  std::vector<std::string> pieces;
  EXPECT_FALSE(r.feed("data: " + delta("Hel") + "\n\n", pieces));
  EXPECT_FALSE(r.error().has_value());
  EXPECT_TRUE(r.feed(R"(data: {"error":{"message":"overloaded","code":503}})" "\n\ndata: " + delta("late") + "\n",
                     pieces));
  EXPECT_TRUE(r.feed("data: " + delta("later") + "\n", pieces));
  EXPECT_EQ(pieces, std::vector<std::string>{"Hel"});
  EXPECT_EQ(r.error(), "overloaded");
}

TEST(SseReader, HalvesOfASurrogatePairSplitBetweenPiecesJoin) {
  struct Case {
    std::string name;
    std::vector<std::string> contents;  // as escaped in each event's JSON
    std::vector<std::string> pieces;    // after finish
  };
  const std::vector<Case> cases = {
      {"high then low", {R"(Hello \ud83d)", R"(\ude00 world)"}, {"Hello ", "\U0001F600 world"}},
      {"a piece of only the high half", {R"(\ud83d)", R"(\ude00)"}, {"\U0001F600"}},
      {"upper-case escapes", {R"(a\uD83D)", R"(\uDE00b)"}, {"a", "\U0001F600b"}},
      {"a high half followed by no low half", {R"(a\ud83d)", "b"}, {"a", "\uFFFDb"}},
      {"a high half left at the end", {R"(a\ud83d)"}, {"a", "\uFFFD"}},
      {"a high half inside a piece", {R"(a\ud83db)"}, {"a\uFFFDb"}},
      {"a low half alone", {R"(\ude00a)"}, {"\uFFFDa"}},
      {"a whole pair and other escapes stay", {R"(\ud83d\ude00 \u00e9\n)"}, {"\U0001F600 \u00e9\n"}},
      // A text that holds a code point the reader uses for its marks: the
      // halves become U+FFFD at once, the character stays.
      {"a private-use character beside a half", {"\U000F0001" R"( \ud83d)", R"(\ude00)"},
       {"\U000F0001 \uFFFD", "\uFFFD"}},
  };
  for (const auto& c : cases) {
    SseReader r;
    std::vector<std::string> pieces;
    for (const auto& content : c.contents) r.feed("data: " + delta(content) + "\n\n", pieces);
    r.finish(pieces);
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
  // An error object's message keeps no half for later.
  SseReader r;
  std::vector<std::string> pieces;
  r.feed(R"(data: {"error":{"message":"cut \ud83d"}})" "\n", pieces);
  r.finish(pieces);
  EXPECT_EQ(r.error(), "cut \uFFFD");
  EXPECT_TRUE(pieces.empty());
}

TEST(SseReader, OverLongLineIsDroppedAndReadingGoesOn) {
  SseReader r;
  std::vector<std::string> pieces;
  const std::string junk(1024 * 1024, 'x');
  for (std::size_t sent = 0; sent <= SseReader::kMaxLineBytes; sent += junk.size()) r.feed(junk, pieces);
  r.feed("tail of the long line\ndata: " + delta("after") + "\n", pieces);
  EXPECT_EQ(pieces, std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace vennic::chat
