/*
 * Fetches two JSON documents from a web host, decodes them strictly into records and works out
 * whether a newer version than the built one exists. A check runs from fetch_text through
 * parse_manifest to a version comparison, and asks for the release list only when the manifest's
 * version is newer. The full history uses the same fetch, parser and sort, but reports the
 * failures that the check swallows. No state survives a call, so the two paths need no order
 * between them.
 */
#include "update/update.h"

#include <fmt/format.h>

#include <optional>

#include "models/record_table.h"
#include "models/utf8.h"
#include "net/status.h"

// The order of `fields` is the key order of the written JSON. Reading does not use this table:
// read_entry names its keys itself, so renaming a key means changing both. The specialisation has
// to stand above to_json and describe_records, which instantiate it.
template <>
struct vennic::models::RecordTable<vennic::update::ReleaseEntry> {
  using R = vennic::update::ReleaseEntry;
  static constexpr std::string_view name = "ReleaseEntry";
  static constexpr auto fields = std::tuple{
      field("version", &R::version), field("publishedAt", &R::published_at), field("title", &R::title),
      field("notes", &R::notes),     field("downloadUrl", &R::download_url), field("mandatory", &R::mandatory),
  };
};

template <>
struct vennic::models::RecordTable<vennic::update::UpdateCheck> {
  using R = vennic::update::UpdateCheck;
  static constexpr std::string_view name = "UpdateCheck";
  static constexpr auto fields = std::tuple{
      field("currentVersion", &R::current_version),   field("latestVersion", &R::latest_version),
      field("updateAvailable", &R::update_available), field("required", &R::required),
      field("downloadUrl", &R::download_url),         field("notes", &R::notes),
      field("publishedAt", &R::published_at),         field("mandatory", &R::mandatory),
      field("minimumVersion", &R::minimum_version),   field("releases", &R::releases),
  };
};

namespace vennic::update {

namespace {

using json::Json;
using json::OrderedJson;

// Reads the optional keys of one object. Each reader leaves its target at
// the default when the key is absent and fails on any other type.
class Fields {
 public:
  explicit Fields(const Json& obj) : obj_(obj) {}

  bool text(const char* key, std::string& out) {
    const Json* v = find(key);
    if (v == nullptr) return true;
    if (!v->is_string()) return fail(key, *v, "a string");
    out = v->get<std::string>();
    return true;
  }
  bool boolean(const char* key, bool& out) {
    const Json* v = find(key);
    if (v == nullptr) return true;
    if (!v->is_boolean()) return fail(key, *v, "a boolean");
    out = v->get<bool>();
    return true;
  }
  // Appends to `out` without clearing it, so the target should start empty. A bad item leaves the
  // earlier ones behind; the callers drop the whole record on failure.
  bool texts(const char* key, std::vector<std::string>& out) {
    const Json* v = find(key);
    if (v == nullptr) return true;
    if (!v->is_array()) return fail(key, *v, "a sequence");
    for (const auto& item : *v) {
      // The error describes the offending item but names the list's key, without an index.
      if (!item.is_string()) return fail(key, item, "a string");
      out.push_back(item.get<std::string>());
    }
    return true;
  }
  // Null means the key is absent. A key holding JSON null gives a real pointer, so the readers
  // above reject it by type instead of keeping the default.
  const Json* find(const char* key) const {
    const auto it = obj_.find(key);
    return it == obj_.end() ? nullptr : &*it;
  }
  // Returns false in every case, so a reader can record the error and leave in one statement.
  bool fail(const char* key, const Json& found, std::string_view expected) {
    error_ = fmt::format("{} at key `{}`", json::invalid_type(found, expected), key);
    return false;
  }
  // Moves the text out, so it is good for one call after a failed read.
  std::string take_error() { return std::move(error_); }

 private:
  // Borrowed: the JSON value has to outlive the reader. Each use keeps the reader local to the
  // function that holds or was handed the value.
  const Json& obj_;
  std::string error_;
};

// Checks types only. A version such as "next", or none at all, passes here and is dealt with when
// versions are compared.
std::expected<ReleaseEntry, std::string> read_entry(const Json& v) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "struct ReleaseEntry"));
  ReleaseEntry e;
  Fields f(v);
  // The chain stops at the first failure, so with several bad keys the error names the first in
  // this order, not the first in the document.
  if (!f.text("version", e.version) || !f.text("publishedAt", e.published_at) || !f.text("title", e.title) ||
      !f.texts("notes", e.notes) || !f.text("downloadUrl", e.download_url) || !f.boolean("mandatory", e.mandatory))
    return std::unexpected(f.take_error());
  return e;
}

// The release history inside the check: every failure is silent.
std::vector<ReleaseEntry> releases_between(const net::HttpClient& client, std::string_view origin,
                                           const Version& current, const Version& latest) {
  auto body = fetch_text(client, std::string(origin) + std::string(kReleasesPath));
  if (!body) return {};
  auto file = parse_releases(*body);
  if (!file) return {};
  std::vector<ReleaseEntry> kept;
  for (auto& e : file->releases) {
    const auto v = parse_version(e.version);
    // The range leaves out the current version and includes the latest. From 0.10.0 to 0.12.0,
    // entries 0.11.0 and 0.12.0 stay while 0.10.0 and 0.12.1 go. An entry whose version does not
    // parse cannot be placed and is dropped.
    if (v && *v > current && *v <= latest) kept.push_back(std::move(e));
  }
  // Every kept entry has a valid version, so only the version order is used in this sort, never
  // the text comparison.
  sort_releases(kept);
  return kept;
}

}  // namespace

// A missing `version` is no error here: `{}` gives an empty one, which check_updates then refuses
// through parse_version.
std::expected<LatestManifest, std::string> parse_manifest(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected(json::invalid_type(*doc, "struct LatestManifest"));
  LatestManifest m;
  Fields f(*doc);
  if (!f.text("version", m.version) || !f.text("publishedAt", m.published_at) || !f.text("notes", m.notes) ||
      !f.text("downloadUrl", m.download_url) || !f.text("sha256", m.sha256) ||
      !f.text("minimumVersion", m.minimum_version) || !f.boolean("mandatory", m.mandatory))
    return std::unexpected(f.take_error());
  return m;
}

std::expected<ReleasesFile, std::string> parse_releases(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected(json::invalid_type(*doc, "struct ReleasesFile"));
  ReleasesFile r;
  Fields f(*doc);
  if (!f.text("channel", r.channel)) return std::unexpected(f.take_error());
  // Without the key the list stays empty, so `{}` is a valid, empty history.
  if (const Json* list = f.find("releases")) {
    if (!list->is_array()) {
      f.fail("releases", *list, "a sequence");
      return std::unexpected(f.take_error());
    }
    for (const auto& item : *list) {
      auto e = read_entry(item);
      // One bad entry refuses the whole document; no partial list is returned.
      if (!e) return std::unexpected(e.error());
      r.releases.push_back(std::move(*e));
    }
  }
  return r;
}

OrderedJson to_json(const ReleaseEntry& e) { return models::record_tree(e); }
OrderedJson to_json(const UpdateCheck& c) { return models::record_tree(c); }

std::vector<models::RecordKeys> describe_records() {
  return {models::describe_record<UpdateCheck>(), models::describe_record<ReleaseEntry>()};
}

void sort_releases(std::vector<ReleaseEntry>& entries) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  // Parse each version once; the merge compares indices.
  std::vector<std::optional<Version>> versions(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A version that does not parse stays empty, which sends `before` to the text comparison for
    // that entry.
    if (auto v = parse_version(entries[i].version)) versions[i] = std::move(*v);
  }
  // True when entry a must come before entry b (a is strictly newer).
  const auto before = [&](std::size_t a, std::size_t b) {
    if (versions[a] && versions[b]) return *versions[a] > *versions[b];
    // How a cycle arises: 0.10.0 is newer than 0.9.0 by version, "0.9.0" is above the invalid
    // "0.5" by text, and "0.5" is above "0.10.0" by text.
    return entries[a].version > entries[b].version;
  };

  // Bottom-up merge of index runs. Each pass moves every index exactly once
  // from one buffer to the other, so the result is a permutation whatever
  // `before` answers; taking from the right run only when it is strictly
  // before the left keeps equal entries in file order.
  std::vector<std::size_t> from(n), to(n);
  for (std::size_t i = 0; i < n; ++i) from[i] = i;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // Clamping to n handles short tails. With n = 5 and width 2, the run at lo = 4 gets mid = hi
      // = 5, so its right side is empty and the one index is just copied across.
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t l = lo, r = mid, out = lo;
      while (l < mid && r < hi) to[out++] = before(from[r], from[l]) ? from[r++] : from[l++];
      while (l < mid) to[out++] = from[l++];
      while (r < hi) to[out++] = from[r++];
    }
    // After the swap `from` holds the newest pass, which is why the result is read from it below.
    from.swap(to);
  }
  std::vector<ReleaseEntry> sorted;
  sorted.reserve(n);
  // Each index occurs once, so no entry is moved from twice.
  for (const std::size_t i : from) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

std::expected<std::string, std::string> fetch_text(const net::HttpClient& client, const std::string& url) {
  net::Request req;
  req.url = url;
  req.headers.push_back({"User-Agent", std::string(kUserAgent)});
  auto res = client.send(req);
  if (!res) return std::unexpected(std::string(kRequestFailedPrefix) + res.error().message);
  const long status = res->status();
  // Tested before the body is read, so the text of an error page never reaches the caller.
  if (status < 200 || status > 299)
    return std::unexpected(fmt::format("{}{} {}", kServerErrorPrefix, status, net::reason_phrase(status)));
  std::string body;
  while (true) {
    auto chunk = res->next_chunk();
    if (!chunk) return std::unexpected(std::string(kReadFailedPrefix) + chunk.error().message);
    // An empty optional marks the regular end of the body; a broken transfer arrives as an error
    // above instead.
    if (!chunk->has_value()) break;
    // Tested before appending, so the buffer never holds more than kMaxBody bytes. A body of
    // exactly that size is accepted.
    if (body.size() + (*chunk)->size() > kMaxBody)
      return std::unexpected(fmt::format("{}response body exceeds {} bytes", kReadFailedPrefix, kMaxBody));
    body += **chunk;
  }
  // Repaired only once the body is complete, since a chunk border may split a multi-byte
  // character.
  return utf8::lossy(body);
}

std::expected<UpdateCheck, std::string> check_updates(const net::HttpClient& client, std::string_view origin) {
  // The build's version has to be one that parse_version accepts; the result is used without a
  // test.
  const Version current = *parse_version(kAppVersion);
  auto body = fetch_text(client, std::string(origin) + std::string(kManifestPath));
  if (!body) return std::unexpected(body.error());
  auto manifest = parse_manifest(*body);
  if (!manifest) return std::unexpected(std::string(kBadManifestPrefix) + manifest.error());
  auto latest = parse_version(manifest->version);
  // Passed on without kBadManifestPrefix, because the version error is a full message of its own.
  if (!latest) return std::unexpected(latest.error());

  UpdateCheck c;
  c.current_version = current.canonical();
  c.latest_version = latest->canonical();
  c.update_available = *latest > current;
  if (c.update_available) {
    const auto minimum = parse_version(manifest->minimum_version);
    // A minimum that is empty or does not parse counts as no minimum. One equal to the current
    // version does not force the update either.
    c.required = manifest->mandatory || (minimum && *minimum > current);
    // Only an available update needs an address, and testing it before the next line saves the
    // history request when the check fails anyway.
    if (utf8::is_blank(manifest->download_url)) return std::unexpected(std::string(kNoDownloadUrl));
    c.releases = releases_between(client, origin, current, *latest);
  }
  // The manifest's strings are moved out from here on, so anything that reads them has to come
  // earlier.
  c.download_url = std::move(manifest->download_url);
  c.notes = std::move(manifest->notes);
  c.published_at = std::move(manifest->published_at);
  c.mandatory = manifest->mandatory;
  c.minimum_version = std::move(manifest->minimum_version);
  return c;
}

std::expected<std::vector<ReleaseEntry>, std::string> release_history(const net::HttpClient& client,
                                                                      std::string_view origin) {
  auto body = fetch_text(client, std::string(origin) + std::string(kReleasesPath));
  if (!body) return std::unexpected(body.error());
  auto file = parse_releases(*body);
  if (!file) return std::unexpected(std::string(kBadReleasesPrefix) + file.error());
  sort_releases(file->releases);
  // The list is a part of `file`, not a local variable, so without the explicit move it would be
  // copied.
  return std::move(file->releases);
}

}  // namespace vennic::update
