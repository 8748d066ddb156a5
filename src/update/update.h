// The update check and the release history.
//
// Both commands read small JSON documents from the product's web host
// (`net::product_origin`) and keep nothing: every call asks again and no
// file, setting or database row is touched. The application never installs
// anything; it hands the manifest's download address to the interface.
//
// The three server documents are read strictly: one JSON object, every key
// optional with its default, unknown keys ignored, a present key must hold
// its type (null never does) and a key given twice refuses the document.
//
// Thread-safety: any number of calls may run at once; they share only the
// HTTP client.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "models/json.h"
#include "models/record_table.h"
#include "net/http.h"
#include "update/version.h"

namespace vennic::update {

inline constexpr std::string_view kAppVersion = VENNIC_VERSION;
inline constexpr std::string_view kUserAgent = "Vennic-Updater";
inline constexpr std::string_view kManifestPath = "/updates/latest.json";
inline constexpr std::string_view kReleasesPath = "/updates/releases.json";

// Bodies past this size are refused as unreadable: the documents are a few
// kilobytes, and a hostile or broken server must not fill memory.
inline constexpr std::size_t kMaxBody = 1024u * 1024u;

inline constexpr std::string_view kRequestFailedPrefix = "Не удалось проверить обновления: ";
inline constexpr std::string_view kServerErrorPrefix = "Сервер обновлений ответил ошибкой ";
inline constexpr std::string_view kReadFailedPrefix = "Не удалось прочитать ответ сервера: ";
inline constexpr std::string_view kBadManifestPrefix = "Некорректный latest.json: ";
inline constexpr std::string_view kBadReleasesPrefix = "Некорректный releases.json: ";
inline constexpr std::string_view kNoDownloadUrl = "В latest.json не указан downloadUrl";
// The build has no web host (`net::product_origin` answers nothing).
inline constexpr std::string_view kNoWebHost = "Сайт обновлений не задан при сборке";

struct LatestManifest {
  std::string version;
  std::string published_at;
  std::string notes;
  std::string download_url;
  std::string sha256;  // read, not used
  std::string minimum_version;
  bool mandatory = false;
};

struct ReleaseEntry {
  std::string version;  // as written
  std::string published_at;
  std::string title;
  std::vector<std::string> notes;
  std::string download_url;
  bool mandatory = false;
};

struct ReleasesFile {
  std::string channel = "stable";  // read, not used
  std::vector<ReleaseEntry> releases;
};

struct UpdateCheck {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  bool required = false;
  std::string download_url;
  std::string notes;
  std::string published_at;
  bool mandatory = false;
  std::string minimum_version;
  std::vector<ReleaseEntry> releases;
};

// The strict readers of a document text. The error is the JSON reader's
// reason; a document or release that is not an object is described as
// "struct LatestManifest", "struct ReleasesFile" or "struct ReleaseEntry".
[[nodiscard]] std::expected<LatestManifest, std::string> parse_manifest(std::string_view text);
[[nodiscard]] std::expected<ReleasesFile, std::string> parse_releases(std::string_view text);

// The records with their keys in the order the interface reads them.
[[nodiscard]] json::OrderedJson to_json(const ReleaseEntry& e);
[[nodiscard]] json::OrderedJson to_json(const UpdateCheck& c);
// The keys of UpdateCheck and ReleaseEntry, for the command contract.
[[nodiscard]] std::vector<models::RecordKeys> describe_records();

// Newest first; entries that compare equal keep their order. Two valid
// versions compare by the version order, otherwise the texts as written
// compare by bytes. That mixed comparison can be cyclic, so this is a merge
// sort of our own: it ends and keeps every entry whatever the comparisons
// answer (library sorts may not when the order is inconsistent).
void sort_releases(std::vector<ReleaseEntry>& entries);

// One GET with only the User-Agent header; a 2xx body as UTF-8 (invalid
// sequences replaced), read up to kMaxBody.
[[nodiscard]] std::expected<std::string, std::string> fetch_text(const net::HttpClient& client, const std::string& url);

// The command bodies against a given origin ("https://host[:port]").
[[nodiscard]] std::expected<UpdateCheck, std::string> check_updates(const net::HttpClient& client,
                                                                    std::string_view origin);
[[nodiscard]] std::expected<std::vector<ReleaseEntry>, std::string> release_history(const net::HttpClient& client,
                                                                                    std::string_view origin);

// check_updates, release_history.
void register_commands(command::CommandTable& table);
}  // namespace vennic::update
