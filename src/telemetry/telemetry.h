// The anonymous usage heartbeat: at most once per UTC day, a six-key JSON
// record (random installation id, version, OS, architecture, channel) is
// posted to "/api/ping" on the product's web host, unless the setting
// `telemetryEnabled` is off. No chat text, card, prompt or key is part of
// it.
//
// State lives in two small files of the data directory, both plain text
// without a line end and both replaced through a temporary file and a
// rename: `install-id` (a random v4 UUID, made when missing, unreadable or
// blank) and `last-ping` (the UTC date of the last accepted heartbeat,
// "%Y-%m-%d"). Deleting the settings and the key removes both.
//
// Thread-safety: the front end sends one heartbeat per start; concurrent
// calls would at worst post twice on one day.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "command/command.h"
#include "net/http.h"
#include "state/app_state.h"

namespace vennic::telemetry {

inline constexpr std::string_view kUserAgent = "Vennic-Telemetry";
inline constexpr std::string_view kPingPath = "/api/ping";
// The event name the heartbeat body carries (the web host's, not an application event).
inline constexpr std::string_view kHeartbeatEvent = "heartbeat";
inline constexpr std::string_view kChannel = "stable";
inline constexpr std::string_view kAppVersion = VENNIC_VERSION;

inline constexpr std::string_view kSaveIdFailedPrefix = "Не удалось сохранить install id: ";
inline constexpr std::string_view kSendFailedPrefix = "Не удалось отправить статистику: ";
inline constexpr std::string_view kServerErrorPrefix = "Сервер статистики ответил ошибкой ";

// The processor architecture the program was built for ("x86_64").
[[nodiscard]] std::string_view build_arch();

// "Linux " followed by PRETTY_NAME of the os-release file (the first of
// `paths` that can be read), or "Linux" when none gives a non-blank one.
// No program is started.
[[nodiscard]] std::string os_label(std::initializer_list<const char*> paths = {"/etc/os-release",
                                                                               "/usr/lib/os-release"});

// The PRETTY_NAME value of an os-release text (shell-style quotes and
// escapes undone), or empty.
[[nodiscard]] std::string pretty_name(std::string_view os_release);

// The UTC calendar date of `t` as "%Y-%m-%d".
[[nodiscard]] std::string utc_date(std::chrono::system_clock::time_point t);

// true: sent now and accepted; false: switched off or already accepted on
// the UTC day of `now`. Errors are the user-facing texts.
[[nodiscard]] std::expected<bool, std::string> send_heartbeat(const state::Paths& paths, const net::HttpClient& client,
                                                              std::string_view origin,
                                                              std::chrono::system_clock::time_point now);

// send_heartbeat.
void register_commands(command::CommandTable& table);
}  // namespace vennic::telemetry
