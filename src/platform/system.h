// Small system services: opening a link in the default browser.
#pragma once

#include <expected>
#include <string>

namespace vennic::platform {

// Starts `xdg-open` with `url` as its one argument (no shell) and does not
// wait for it; a reaper thread collects the child. The error is the
// system's reason for not starting it.
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

}  // namespace vennic::platform
