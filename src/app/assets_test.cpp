/*
 * Checks how a request becomes a served asset, from key lookup and decompression to the media
 * type, and which URIs count as the app's own. Tables are packed with the Brotli encoder at run
 * time, so the generated one is not needed. Entries only view their bytes, so the vectors behind a
 * table must outlive every lookup in it.
 */
#include "app/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/config.h"
#include "app/origin.h"

namespace vennic::app::assets {
namespace {

std::vector<unsigned char> pack(std::string_view plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
  // The encoder has replaced the capacity in size with the stream's length; spare bytes left after
  // the stream would make decompress refuse it.
  out.resize(size);
  return out;
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

// A small table like the real one, plus entries for the fallbacks.
struct Fixture {
  std::vector<std::pair<std::string, std::vector<unsigned char>>> bodies = {
      {"/index.html", pack("<!doctype html><title>Vennic</title>")},
      {"/assets/index-abc.css", pack("body{}")},
      {"/assets/index-abc.js", pack("export {}")},
      {"/assets/app-icon-x.png", pack(kPng)},
      {"/docs.html", pack("<p>docs</p>")},
      {"/guide/index.html", pack("<p>guide</p>")},
      {"/a b.txt", pack("spaced")},
      {"/blob", pack(kPng)},
      {"/broken.js", {0x1b, 0x03, 0x00, 0xff, 0xff}},
  };
  // Each Entry points into bodies, so that vector must stay unchanged once the entries are built.
  std::vector<Entry> entries;
  Fixture() {
    for (const auto& [k, v] : bodies) entries.push_back({k, v.data(), v.size()});
  }
  Table table() const { return Table(entries); }
};

// Each request becomes a key first and then walks the fallbacks: "/guide/" loses its slash, misses
// "/guide" and "/guide.html", and lands on "/guide/index.html". A request that misses everywhere,
// such as "/characters/42", gets the page instead of an error.
TEST(Assets, RequestPathsResolveThroughTheFallbacks) {
  Fixture f;
  struct Case {
    std::string request;
    std::string served;
    std::string type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"//", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.js/", "/assets/index-abc.js", "text/javascript"},
      {"/assets/app-icon-x.png", "/assets/app-icon-x.png", "image/png"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/assets/index-abc.css//", "/index.html", "text/html"},  // only one trailing "/" is dropped
      {"/a%20b.txt", "/a b.txt", "text/plain"},
      {"/%61ssets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/blob", "/blob", "image/png"},  // no extension: the content decides
      {"/characters/42", "/index.html", "text/html"},
      {"/missing.js", "/index.html", "text/html"},
      {"/broken.js", "/index.html", "text/html"},  // a corrupt body is a miss
      {"/../index.html", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto a = serve(f.table(), c.request);
    ASSERT_TRUE(a.has_value()) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
    EXPECT_EQ(a->media_type, c.type) << c.request;
  }
  auto css = serve(f.table(), "/assets/index-abc.css");
  EXPECT_EQ(css->body, "body{}");
}

TEST(Assets, NothingIsServedWhenThePageItselfIsUnreadable) {
  const std::vector<unsigned char> corrupt = {0x00, 0x01, 0x02};
  const auto css = pack("body{}");
  const Entry entries[] = {{"/index.html", corrupt.data(), corrupt.size()}, {"/app.css", css.data(), css.size()}};
  EXPECT_FALSE(serve(Table(entries), "/").has_value());
  // An intact asset is served even beside a corrupt page, because its own key is tried before the
  // page.
  EXPECT_TRUE(serve(Table(entries), "/app.css").has_value());
  EXPECT_FALSE(build_config(Table(entries)).has_value());
  EXPECT_FALSE(build_config(Table()).has_value());
}

TEST(Assets, DecompressRefusesDamagedStreams) {
  std::string big(200000, 'x');  // spans many 4 KiB steps
  // At 200000 bytes the output fills 48 whole steps of 4096 and 3392 bytes of another, so a partly
  // filled last step is covered too.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  auto packed = pack(big);
  EXPECT_EQ(decompress(packed), big);

  auto truncated = packed;
  truncated.resize(packed.size() / 2);
  EXPECT_FALSE(decompress(truncated).has_value());
  // The stream must be the whole input, so even one byte after its end is refused.
  auto trailing = packed;
  trailing.push_back(0x00);
  EXPECT_FALSE(decompress(trailing).has_value());
  // No input is not a stream and gives nothing, whereas packed empty text is a valid stream and
  // gives an empty string.
  EXPECT_FALSE(decompress({}).has_value());
  EXPECT_EQ(decompress(pack("")), "");
}

// An extension counts in upper or lower case, but only in the last path segment: "/dir.v2/file"
// has none, so its first bytes make it a JPEG. A known extension needs no body; an unknown one
// leaves the choice to the content.
TEST(Assets, MediaTypeByExtensionThenContent) {
  struct Case {
    std::string path, body, type;
  } cases[] = {
      {"/x.SVG", "", "image/svg+xml"},
      {"/x.woff2", "", "font/woff2"},
      {"/x.json", "", "application/json"},
      {"/dir.v2/file", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"/page", "  <!DOCTYPE html><html>", "text/html"},
      {"/data", "plain bytes", "application/octet-stream"},
      {"/x.unknown", "GIF89a...", "image/gif"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_type(c.path, c.body), c.type) << c.path;
}

// The scheme and the whole host must match, so a longer host, a port or a user part gives nothing.
// For the app's own URIs the query and fragment are cut off, and an empty path becomes "/".
TEST(AppOrigin, OnlyTheAppHostIsOurs) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  } cases[] = {
      {"vennic://localhost/", "/"},
      {"vennic://localhost", "/"},
      {"vennic://localhost/assets/x.js?v=1#top", "/assets/x.js"},
      {"vennic://localhost?x", "/"},
      {"vennic://localhost.evil/", std::nullopt},
      {"vennic://localhost:8080/", std::nullopt},
      {"vennic://user@localhost/", std::nullopt},
      {"vennic://other/", std::nullopt},
      {"https://localhost/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app_path(c.uri), c.path) << c.uri;
}

}  // namespace
}  // namespace vennic::app::assets
