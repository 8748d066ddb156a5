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
