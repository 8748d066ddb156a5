// Small system services: opening a link in the default browser, whether
// the machine has a graphics processor to draw with.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vennic::platform {

// Starts `xdg-open` with `url` as its one argument (no shell) and does not
// wait for it; a reaper thread collects the child. The error is the
// system's reason for not starting it.
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

// Whether `dri` (the kernel's DRM device folder) holds a render node
// ("renderD<n>"): the device a graphics processor's driver offers for
// drawing. Without one, OpenGL falls back to a software rasteriser running
// on the processor. An unreadable or missing folder counts as none.
[[nodiscard]] bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace vennic::platform
