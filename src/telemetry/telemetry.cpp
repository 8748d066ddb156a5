/*
 * Sends the usage heartbeat and gathers what goes into it. send_heartbeat drives the rest: it
 * checks the setting, settles the installation id, compares the stored date with today, builds the
 * record and posts it. The date is stored only after the server has accepted the record, so a
 * failed attempt leaves the next call free to try again on the same day. The helpers above it read
 * and write the two state files and work out the system name, architecture and date.
 */
#include "telemetry/telemetry.h"

#include <ctime>
#include <span>

#include <fmt/format.h>

#include "db/db.h"
#include "models/json.h"
#include "models/time.h"
#include "models/utf8.h"
#include "net/status.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace vennic::telemetry {

namespace {

// The file's text when it is readable UTF-8, else nothing.
std::optional<std::string> read_text(const std::string& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Text that is not UTF-8 is treated like a missing file, which keeps broken bytes out of the
  // JSON body and makes the caller create a new id.
  if (!utf8::valid(text)) return std::nullopt;
  return text;
}

std::expected<void, std::string> write_text(const std::string& path, std::string_view text) {
  return platform::write_file_replacing(path,
                                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Undoes os-release quoting: "..." with \ escapes, '...' literally, or a
// bare word.
std::string unquote(std::string_view v) {
  // The size check keeps a lone quote from counting as both the opening and the closing one, where
  // size() - 2 would wrap around.
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Skips the backslash so that the character after it is copied as it is: a\"b becomes a"b. A
      // backslash at the very end has nothing to escape and is kept.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

}  // namespace

// Settled by the preprocessor, so a 32-bit x86 build reports "x86" even on a 64-bit machine.
std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

std::string pretty_name(std::string_view text) {
  std::string found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = utf8::trim(text.substr(start, end - start));
    start = end + 1;
    // 12 is the length of "PRETTY_NAME=". A later empty assignment also replaces an earlier name.
    if (line.starts_with("PRETTY_NAME=")) found = unquote(line.substr(12));  // the last one wins, as in a shell
  }
  return found;
}

std::string os_label(std::initializer_list<const char*> paths) {
  for (const char* p : paths) {
    auto text = platform::read_file(p);
    if (!text) continue;
    // Goes through utf8::lossy rather than read_text, so one bad byte does not cost the whole
    // name.
    const std::string name = utf8::lossy(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    const std::string pretty(utf8::trim(pretty_name(name)));
    // The first file that can be read decides, even if it holds no name; later paths are tried
    // only after a failed read.
    return pretty.empty() ? std::string("Linux") : "Linux " + pretty;
  }
  return "Linux";
}

std::string utc_date(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // UTC keeps the day independent of the local time zone: 23:30 at five hours behind UTC already
  // belongs to the next day. gmtime_r fills the local struct instead of a static buffer shared
  // between threads.
  gmtime_r(&secs, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf, n);
}

std::expected<bool, std::string> send_heartbeat(const state::Paths& paths, const net::HttpClient& client,
                                                std::string_view origin, std::chrono::system_clock::time_point now) {
  {
    // The inner block ends the connection's lifetime before the network request, so it is not held
    // while waiting for the server.
    auto conn = db::open(paths.db_path);
    if (!conn) return std::unexpected(conn.error());
    // Returns before either state file is touched, so no id is created while the setting is off.
    if (!settings::load(*conn).telemetry_enabled) return false;
  }

  // The id is settled before the date is compared, so a deleted id is made
  // again even on a day that already has its heartbeat.
  const std::string& id_path = paths.install_id_path;
  std::string install_id;
  if (auto text = read_text(id_path); text && !utf8::is_blank(*text)) {
    install_id = std::string(utf8::trim(*text));
  } else {
    install_id = models::new_uuid();
    // A failed save stops here, before anything is sent; otherwise each later call could report a
    // different id for the same installation.
    if (auto w = write_text(id_path, install_id); !w)
      return std::unexpected(std::string(kSaveIdFailedPrefix) + w.error());
  }

  const std::string today = utc_date(now);
  const std::string& ping_path = paths.last_ping_path;
  // Tests for equality, not for order, so a stored date in the future or any other text does not
  // hold the heartbeat back.
  if (auto last = read_text(ping_path); last && utf8::trim(*last) == today) return false;

  json::OrderedJson body = json::OrderedJson::object();
  body["installId"] = install_id;
  body["event"] = kHeartbeatEvent;
  body["version"] = kAppVersion;
  body["os"] = os_label();
  body["arch"] = build_arch();
  body["channel"] = kChannel;

  net::Request req;
  req.method = "POST";
  req.url = std::string(origin) + std::string(kPingPath);
  req.headers.push_back({"User-Agent", std::string(kUserAgent)});
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = json::dump(body);
  auto res = client.send(req);
  if (!res) return std::unexpected(std::string(kSendFailedPrefix) + res.error().message);
  const long status = res->status();
  // Any status outside 200 to 299 is an error, and returning here leaves the stored date as it
  // was.
  if (status < 200 || status > 299)
    return std::unexpected(fmt::format("{}{} {}", kServerErrorPrefix, status, net::reason_phrase(status)));
  (void)write_text(ping_path, today);  // best effort: a lost date only means one more ping
  return true;
}

}  // namespace vennic::telemetry
