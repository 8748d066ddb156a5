/*
 * Answers requests for the page's files from a table of Brotli-compressed entries that the caller
 * passes in. A request path is first turned into a table key, then a few variants of that key are
 * tried in turn. The first one found is unpacked in full and given a media type from its name or,
 * failing that, its first bytes. A path that matches nothing gets the main page. No state is kept
 * between calls, so each request unpacks its file again.
 */
#include "app/assets.h"

#include <array>

#include <brotli/decode.h>

#include "models/handle.h"
#include "models/uri.h"

namespace vennic::app::assets {
namespace {

constexpr std::size_t kStep = 4096;

struct Extension {
  std::string_view ext;
  std::string_view type;
};

// Extensions are in lower case and without the dot, as media_type compares them. The size must
// equal the number of rows: a larger one would leave empty entries, which match a name ending in a
// dot.
constexpr std::array<Extension, 22> kTypes = {{
    {"html", "text/html"},      {"htm", "text/html"},         {"css", "text/css"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"}, {"json", "application/json"}, {"map", "application/json"}, {"png", "image/png"},
    {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},        {"webp", "image/webp"},
    {"svg", "image/svg+xml"},   {"ico", "image/x-icon"},      {"woff", "font/woff"},       {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},        {"otf", "font/otf"},          {"txt", "text/plain"},       {"wasm", "application/wasm"},
    {"mp4", "video/mp4"},       {"webm", "video/webm"},
}};

// Changes only A to Z, whatever the locale; bytes of UTF-8 text pass through unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<Asset> load(Table table, const std::string& key) {
  for (const auto& e : table) {
    if (e.path != key) continue;
    auto body = decompress({e.data, e.size});
    // A damaged entry looks the same as a missing one, so serve goes on to its next candidate.
    if (!body) return std::nullopt;
    Asset a{key, std::move(*body), {}};
    a.media_type = media_type(a.path, a.body);
    return a;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decompress(std::span<const unsigned char> brotli) {
  const models::Owned<BrotliDecoderState, BrotliDecoderDestroyInstance> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!st) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, kStep> buf{};
  std::size_t offset = 0;
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // Input goes in by steps of at most kStep: 10,000 bytes are fed as 4096, 4096 and 1808.
    const std::size_t chunk = std::min(kStep, brotli.size() - offset);
    std::size_t avail_in = chunk;
    const std::uint8_t* next_in = brotli.data() + offset;
    // One input step can fill the output buffer many times, so the decoder is called until it
    // stops asking for room. It runs once even for empty input, which ends as a stream cut short
    // and gives nullopt.
    do {
      std::size_t avail_out = buf.size();
      std::uint8_t* next_out = buf.data();
      r = BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Counts only what the decoder took. Bytes behind the end of the stream leave offset short of
    // the size, which the final check relies on.
    offset += chunk - avail_in;
    if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || offset >= brotli.size()) break;
  }
  // Bytes after the end of the stream are as wrong as a stream cut short.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || offset != brotli.size()) return std::nullopt;
  return out;
}

// Drops one trailing slash, decodes percent escapes and makes sure of a leading slash: "/a%20b/"
// becomes "/a b", and "/" becomes kPagePath. The slash is removed before decoding, so an escaped
// one at the end stays.
std::string key_for(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string key = uri::percent_decode(request_path);
  if (key.empty()) return std::string(kPagePath);
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

std::optional<Asset> serve(Table table, std::string_view request_path) {
  const std::string key = key_for(request_path);
  // For "/about" this tries "/about", "/about.html", "/about/index.html" and then the main page.
  // The result is empty only if the main page cannot be loaded either.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string(kPagePath)}) {
    if (auto a = load(table, candidate)) return a;
  }
  return std::nullopt;
}

// A known extension decides without a look at the body. The contents count only when the extension
// is absent or not in kTypes.
std::string media_type(std::string_view path, std::string_view body) {
  const auto slash = path.rfind('/');
  // Cut to the last segment, so that a dot in a directory name, as in "/v1.2/readme", is not taken
  // for an extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) {
    const std::string ext = ascii_lower(name.substr(dot + 1));
    for (const auto& t : kTypes)
      if (t.ext == ext) return std::string(t.type);
  }
  if (body.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (body.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (body.starts_with("GIF87a") || body.starts_with("GIF89a")) return "image/gif";
  // Bytes 4 to 7 of a RIFF file hold its size and vary, so the two marks around them are compared
  // separately.
  if (body.size() >= 12 && body.starts_with("RIFF") && body.substr(8, 4) == "WEBP") return "image/webp";
  // Only the first 64 bytes are searched for HTML, and leading white space uses up part of them.
  std::string_view head = body.substr(0, 64);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\n' || head.front() == '\r' || head.front() == '\t'))
    head.remove_prefix(1);
  const std::string lower_head = ascii_lower(head);
  if (lower_head.starts_with("<!doctype html") || lower_head.starts_with("<html")) return "text/html";
  return "application/octet-stream";
}

}  // namespace vennic::app::assets
