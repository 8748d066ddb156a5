// Commands that serve start-up and the shell directly.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "command/command.h"
#include "models/record_table.h"
#include "state/app_state.h"

namespace vennic::app {

// Files dragged over or dropped on the window, sent by the shell:
// {type:"enter", paths}, {type:"over", position}, {type:"drop", paths},
// {type:"leave"}.
inline constexpr std::string_view kDropEvent = "vennic://drag-drop";

// {"characterId", "chatId"}, each a string or null.
[[nodiscard]] json::OrderedJson route_json(const state::StartupRoute& route);
// Its keys, for the command contract.
[[nodiscard]] models::RecordKeys describe_route();
[[nodiscard]] json::OrderedJson startup_route(const state::AppState& st);

// Opens an http(s) link in the default browser.
[[nodiscard]] std::expected<void, std::string> open_external(const std::string& url);

void register_commands(command::CommandTable& table);

}  // namespace vennic::app
