/*
 * Feeds SseReader scripted bodies and checks the text, the end flag and the error message that
 * come out. One table gives exact chunks and exact pieces. Another takes whole bodies and cuts
 * them at every byte, requiring the same joined text each time, so that no result depends on where
 * the chunks happen to end. The remaining tests cover error objects, split surrogate pairs and
 * over-long lines. Note that the helper read never calls finish, while read_in does.
 */
#include "chat/sse.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::chat {
namespace {

// Feeds the chunks in order; the pieces read and whether [DONE] was seen.
std::pair<std::vector<std::string>, bool> read(const std::vector<std::string>& chunks) {
  // Without a call to finish, a waiting high half would go unnoticed here, so cases with surrogate
  // halves belong in the later tests.
  SseReader r;
  std::vector<std::string> pieces;
  bool done = false;
  // feed stands on the left of `||` so that it still runs for chunks after the end, which is how
  // late text would show up.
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
  // Many rows end a data line with a single line feed and still expect its piece, because a whole
  // object on an event's first data line does not wait for the blank line. "nope" is gathered
  // instead and dropped when its blank line comes. A bare [DONE] has no "data:" prefix, so reading
  // goes on. An error object without a message is no error document, so `done` stays false.
  const std::vector<Case> cases = {
      {"plain",
       {"data: " + delta("Hel") + "\n\n", "data: " + delta("lo") + "\n\n", "data: [DONE]\n\n"},
       {"Hel", "lo"},
       true},
      {"CRLF, comments, event lines, blanks",
       {": ping\r\n", "event: message\r\nid: 3\r\n\r\n", "data: " + delta("x") + "\r\n"},
       {"x"},
       false},
      {"bare JSON object line",
       {R"({"choices":[{"text":"x"}]})"
        "\n"},
       {"x"},
       false},
      {"[DONE] without a blank stops everything after it", {"data:[DONE]\ndata: " + delta("late") + "\n"}, {}, true},
      {"a bare [DONE] line is skipped", {"[DONE]\ndata: " + delta("y") + "\n"}, {"y"}, false},
      {"null delta falls back to message, then text",
       {R"(data: {"choices":[{"delta":{"content":null},"message":{"content":"m"}}]})"
        "\n",
        R"(data: {"choices":[{"delta":{},"text":"t"}]})"
        "\n"},
       {"m", "t"},
       false},
      {"empty piece sends nothing", {"data: " + delta("") + "\n"}, {}, false},
      {"non-JSON, a repeated key and error objects without a message string are skipped",
       {"data: nope\n\n", "data: {\"a\":1,\"a\":2}\n\n",
        R"(data: {"error":{"code":500}})"
        "\n",
        R"(data: {"error":null})"
        "\n",
        R"(data: {"error":["x"]})"
        "\n"},
       {},
       false},
      {"an event split across chunks",
       {"da", "ta: {\"choices\":[{\"del", "ta\":{\"content\":\"ok\"}}]}", "\n"},
       {"ok"},
       false},
      {"a Cyrillic letter split between chunks",
       {R"(data: {"choices":[{"delta":{"content":")"
        "\xd0",
        "\xb6"
        R"("}}]})"
        "\n"},
       {"ж"},
       false},
      {"the last line without a line feed is never read",
       {"data: " + delta("a") + "\ndata: " + delta("b")},
       {"a"},
       false},
      {"invalid UTF-8 becomes U+FFFD", {"data: " + delta("a\xff") + "\n"}, {"a\uFFFD"}, false},
  };
  for (const auto& c : cases) {
    auto [pieces, done] = read(c.chunks);
    // Compares the list and not just the text, so one event must give one piece here.
    EXPECT_EQ(pieces, c.pieces) << c.name;
    EXPECT_EQ(done, c.done) << c.name;
  }
}

// Feeds `body` whole, then cut in two at every byte boundary, then one byte
// at a time; every way must read the same.
struct Reading {
  std::vector<std::string> pieces;
  bool done = false;
  std::optional<std::string> error;
  bool operator==(const Reading&) const = default;
};

Reading read_in(const std::vector<std::string_view>& chunks) {
  SseReader r;
  Reading out;
  for (auto c : chunks) out.done = r.feed(c, out.pieces) || out.done;
  // Called before the pieces are joined, so a replacement character for a leftover half is part of
  // the compared text.
  r.finish(out.pieces);
  out.error = r.error();
  // Pieces are cut wherever the chunks were; only their text is compared.
  std::string joined;
  for (const auto& p : out.pieces) joined += p;
  out.pieces = joined.empty() ? std::vector<std::string>{} : std::vector<std::string>{joined};
  return out;
}

// GoogleTest prints a failed comparison through this operator; without it a Reading would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const Reading& r) {
  os << "pieces [";
  for (const auto& p : r.pieces) os << '"' << p << "\" ";
  return os << "] done " << r.done << " error " << r.error.value_or("(none)");
}

TEST(SseReader, EventsLineEndsAndErrorStringsAtEveryChunkBoundary) {
  struct Case {
    std::string name;
    std::string body;
    std::string text;  // all pieces joined
    bool done;
    std::optional<std::string> error;
  };
  // One event over two data lines. The newline that joins them falls between the key and its
  // value, where JSON allows whitespace. The last two bytes end the second line and the event, so
  // a case below removes the final byte to get an event that never ends.
  const std::string ras = R"(data: {"choices":)"
                          "\n"
                          R"(data: [{"delta":{"content":"Раз, "}}]})"
                          "\n\n";
  // In the three-line case, the empty data line adds only a newline to the JSON, and the id,
  // comment and event lines do not end the event. In the mixed case, "\n\r\n" is a line feed and
  // then a CRLF, and "\r\n\r" is a CRLF and then a lone CR, so each is a line end followed by a
  // blank line. Where a broken event comes first, its gathered data must be gone before the next
  // one starts.
  const std::vector<Case> cases = {
      // One event over several data lines.
      {"an event over two data lines", ras + "data: " + delta("два.") + "\n\n", "Раз, два.", false, {}},
      {"three lines, an empty data line and other fields between them",
       "data: {\"choices\":[{\"delta\":\ndata:\nid: 7\n: note\nevent: message\ndata:{\"content\":\"x\"}}]}\n\n",
       "x",
       false,
       {}},
      {"a multi-line event over CRLF, the CRLF split anywhere",
       "data: {\"choices\":\r\ndata: [{\"delta\":{\"content\":\"a\"}}]}\r\n\r\ndata: [DONE]\r\n\r\n",
       "a",
       true,
       {}},
      {"a multi-line event over lone CRs",
       "data: {\"choices\":\rdata: [{\"delta\":{\"content\":\"a\"}}]}\r\rdata: " + delta("b") + "\r\r",
       "ab",
       false,
       {}},
      {"an event whose blank line never comes is not read",
       "data: " + delta("a") + "\n\n" + ras.substr(0, ras.size() - 1),
       "a",
       false,
       {}},
      {"an event that is not JSON is skipped and the next one read",
       "data: {\"choices\":\ndata: nope\n\ndata: " + delta("ok") + "\n\n",
       "ok",
       false,
       {}},
      // Line ends.
      {"lone CRs",
       "data: " + delta("Раз, ") + "\r\rdata: " + delta("два.") + "\rdata: [DONE]\r",
       "Раз, два.",
       true,
       {}},
      {"LF, CRLF and CR mixed",
       "data: " + delta("a") + "\n\r\ndata: " + delta("b") + "\r\n\rdata: " + delta("c") + "\r",
       "abc",
       false,
       {}},
      {"a line ended by CR alone is read before anything follows it", "data: " + delta("a") + "\r", "a", false, {}},
      // Errors as strings.
      {"an error string", "data: {\"error\":\"Rate limit reached for this key\"}\n\n", "", true,
       "Rate limit reached for this key"},
      {"an error string after text, over two lines and CRs",
       "data: " + delta("Hel") + "\r\rdata: {\"error\":\rdata: \"slow down\"}\r\rdata: " + delta("late") + "\r\r",
       "Hel", true, "slow down"},
      {"a bare error string line", "{\"error\":\"boom\"}\n", "", true, "boom"},
      {"an error string with a lone half", "data: {\"error\":\"cut \\ud83d\"}\n\n", "", true, "cut \uFFFD"},
  };
  for (const auto& c : cases) {
    // read_in joins the pieces into at most one string, so the expected value has the same form,
    // with no entry at all for empty text.
    const Reading want{c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text}, c.done, c.error};
    const std::string_view body = c.body;
    EXPECT_EQ(read_in({body}), want) << c.name << " (whole)";
    // Runs from 1 to size - 1, so neither part is empty. The cuts also fall inside two-byte
    // Cyrillic letters and between the "\r" and "\n" of a CRLF.
    for (std::size_t cut = 1; cut < body.size(); ++cut)
      EXPECT_EQ(read_in({body.substr(0, cut), body.substr(cut)}), want) << c.name << " (cut at " << cut << ")";
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
    // With one byte per call, whatever the reader knows about an unfinished line or event has to
    // survive in its members.
    EXPECT_EQ(read_in(bytes), want) << c.name << " (byte by byte)";
  }
}

TEST(SseReader, AnErrorObjectEndsTheStreamAndKeepsItsMessage) {
  SseReader r;
  std::vector<std::string> pieces;
  // Text alone does not end the stream, so feed answers false although a piece was added.
  EXPECT_FALSE(r.feed("data: " + delta("Hel") + "\n\n", pieces));
  EXPECT_FALSE(r.error().has_value());
  // The error and the late delta arrive in one chunk, so the reader has to stop in the middle of
  // it.
  EXPECT_TRUE(r.feed(R"(data: {"error":{"message":"overloaded","code":503}})"
                     "\n\ndata: " +
                         delta("late") + "\n",
                     pieces));
  // The end is permanent: a further call still answers true and adds nothing.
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
      {"a private-use character beside a half",
       {"\U000F0001"
        R"( \ud83d)",
        R"(\ude00)"},
       {"\U000F0001 \uFFFD", "\uFFFD"}},
  };
  for (const auto& c : cases) {
    SseReader r;
    std::vector<std::string> pieces;
    for (const auto& content : c.contents) r.feed("data: " + delta(content) + "\n\n", pieces);
    // Needed for the case with a half left at the end, where the final U+FFFD comes from this call
    // alone.
    r.finish(pieces);
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
  // An error object's message keeps no half for later.
  SseReader r;
  std::vector<std::string> pieces;
  r.feed(R"(data: {"error":{"message":"cut \ud83d"}})"
         "\n",
         pieces);
  r.finish(pieces);
  EXPECT_EQ(r.error(), "cut \uFFFD");
  // The half in the error message was already replaced within the message itself, so finish has
  // nothing to add to the reply text.
  EXPECT_TRUE(pieces.empty());
}

TEST(SseReader, OverLongLineIsDroppedAndReadingGoesOn) {
  SseReader r;
  std::vector<std::string> pieces;
  const std::string junk(1024 * 1024, 'x');
  // Sends nine blocks of 1 MiB without a line end. The eighth fills the buffer to exactly
  // kMaxLineBytes, which is still allowed, and the ninth passes the limit and starts the dropping.
  for (std::size_t sent = 0; sent <= SseReader::kMaxLineBytes; sent += junk.size()) r.feed(junk, pieces);
  // The tail still belongs to the dropped line. Its line feed ends the dropping, and the data line
  // after it must be read in the same call.
  r.feed("tail of the long line\ndata: " + delta("after") + "\n", pieces);
  EXPECT_EQ(pieces, std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace vennic::chat
