// Small system services: opening a link in the default browser, whether
// the machine has a graphics processor to draw with, settings for the web
// engine's own processes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vennic::platform {

// Starts `xdg-open` with `url` as its one argument (no shell) and does not
// wait for it; a reaper thread collects the child. The error is the
// system's reason for not starting it. The child gets this process's
// environment without the engine variables (set_engine_variable).
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

// Whether `dri` (the kernel's DRM device folder) holds a render node
// ("renderD<n>"): the device a graphics processor's driver offers for
// drawing. Without one, OpenGL falls back to a software rasteriser running
// on the processor. An unreadable or missing folder counts as none.
[[nodiscard]] bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

// Sets the environment variable `name` to `value` for the web engine, which
// reads it in this process and in the processes it starts (they inherit
// this process's environment). A variable the user has set already keeps
// their value. What this sets is not passed on to the programs started for
// the user (the browser `open_url` starts is the user's own, and may run
// the same engine). Only before other threads start: changing the
// environment is not safe while another thread reads it.
void set_engine_variable(const char* name, const char* value);

// This process's environment as "NAME=value" texts, without the variables
// set_engine_variable set.
[[nodiscard]] std::vector<std::string> environment_for_programs();

}  // namespace vennic::platform
