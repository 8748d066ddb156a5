// Small system services: opening a link in the default browser, room for
// a large text, whether the machine has a graphics processor to draw with.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace vennic::platform {

// Starts `xdg-open` with `url` as its one argument (no shell) and does not
// wait for it; a reaper thread collects the child. The error is the
// system's reason for not starting it.
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

// Reserves room for `bytes` in `text` and asks the system to back the room
// with huge pages: a text of tens of megabytes (a list answer) is then
// written with a few dozen page faults instead of thousands. Advice only:
// the text is the same when the system declines it.
void reserve_large_text(std::string& text, std::size_t bytes);

// Whether `dri` (the kernel's DRM device folder) holds a render node
// ("renderD<n>"): the device a graphics processor's driver offers for
// drawing. Without one, OpenGL falls back to a software rasteriser running
// on the processor. An unreadable or missing folder counts as none.
[[nodiscard]] bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace vennic::platform
