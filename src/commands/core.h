// Commands that serve start-up and the shell directly.
#pragma once

#include <expected>
#include <string>

#include "app/dispatch.h"
#include "state/app_state.h"

namespace vennic::commands {

// {"characterId", "chatId"}, each a string or null.
[[nodiscard]] json::OrderedJson startup_route(const state::AppState& st);

// Opens an http(s) link in the default browser.
[[nodiscard]] std::expected<void, std::string> open_external(const std::string& url);

void register_core_commands(app::CommandTable& table);

}  // namespace vennic::commands
