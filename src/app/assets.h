// The front end's files, carried in the program Brotli-compressed, and the
// rules that map a request path of the app origin to one of them.
//
// The table is generated at build time (cmake/embed_assets.cpp) into the
// desktop program; the lookup here works on any table so that it can be
// tested without the program. Keys are absolute paths ("/index.html").
//
// Thread-safety: tables are read-only; every function may be called from
// any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vennic::app::assets {

inline constexpr std::string_view kPagePath = "/index.html";

struct Entry {
  std::string_view path;      // "/assets/index-abc.js"
  const unsigned char* data;  // Brotli stream (RFC 7932)
  std::size_t size;
};

using Table = std::span<const Entry>;

struct Asset {
  std::string path;        // the key that was served
  std::string body;        // decompressed bytes
  std::string media_type;  // "text/html", "text/css", ...
};

// The whole decompressed stream, or nothing for a corrupt or truncated one.
// Works with 4 KiB input and output steps, so no size needs to be known.
[[nodiscard]] std::optional<std::string> decompress(std::span<const unsigned char> brotli);

// The request path as a table key: one trailing "/" dropped, then
// percent-decoded; an empty path is the page.
[[nodiscard]] std::string key_for(std::string_view request_path);

// Serves a request path: the key itself, then the key + ".html", then the
// key + "/index.html", then the page. An entry that does not decompress
// counts as missing. Nothing only when the page itself cannot be served.
[[nodiscard]] std::optional<Asset> serve(Table table, std::string_view request_path);

// The media type by file extension, else by the content's first bytes,
// else "application/octet-stream".
[[nodiscard]] std::string media_type(std::string_view path, std::string_view body);

// The embedded table of the desktop program (defined by the generated
// source, linked only into the program and its benchmarks).
[[nodiscard]] Table embedded();

// The application icon (PNG bytes, uncompressed); empty when the build had
// none.
[[nodiscard]] std::span<const unsigned char> embedded_icon();

}  // namespace vennic::app::assets
