/*
 * Checks percent decoding on broken escapes and list reading on lines that must be kept, cleaned
 * or dropped.
 */
#include "models/uri.h"

#include <gtest/gtest.h>

namespace vennic::uri {
namespace {

TEST(Uri, PercentDecodingKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  // Hex digits decode in either letter case, here to two Cyrillic letters of two bytes each.
  EXPECT_EQ(percent_decode("%D0%BA%d0%b0"), "ка");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz+"), "%zz+");
}

TEST(Uri, UriListBecomesLocalPaths) {
  const std::string list =
      "# dropped by a file manager\r\n"
      "file:///home/u/My%20Cards/%D0%9A%D0%B0%D1%80%D1%82%D0%B0.png\r\n"
      "file://localhost/tmp/b.PNG\r\n"
      "\r\n"
      "https://example.org/c.png\r\n"
      "file://otherhost/tmp/d.png\r\n"
      "file:/relative-form.png\r\n"
      "file:///tmp/nul%00byte.png\r\n"
      "FILE:///tmp/upper.png\n"
      "  file:///tmp/padded.png  \n"
      "file:///tmp/last.png";
  // Five of the nine URIs survive, in list order; the web address, the other host, the
  // single-slash form and the %00 path are dropped.
  const std::vector<std::string> want = {"/home/u/My Cards/Карта.png", "/tmp/b.PNG", "/tmp/upper.png",
                                         "/tmp/padded.png", "/tmp/last.png"};
  EXPECT_EQ(paths_from_uri_list(list), want);
  EXPECT_TRUE(paths_from_uri_list("").empty());
  EXPECT_TRUE(paths_from_uri_list("\r\n#only a comment\r\n").empty());
}

}  // namespace
}  // namespace vennic::uri
