// Whole-file reads and writes of the character commands.
//
// Reads refuse files over kMaxFileBytes instead of loading them: cards,
// pictures and thumbnails are a few megabytes, and a path to a huge file
// must not take the process's memory. Writes go to a temporary file in the
// destination's folder which is then renamed over the destination, so a
// crash or a full disk leaves either the old file or the new one, never a
// torn mix. Error texts are the system's reason (strerror), which callers
// put behind their own prefix.
//
// Thread-safety: plain system calls; concurrent writers of one path each
// use their own temporary file and the last rename wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::platform {

inline constexpr std::uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

// The cause given when a file is over kMaxFileBytes.
inline constexpr std::string_view kFileTooLarge = "файл слишком большой";

using FileBytes = std::vector<std::uint8_t>;

[[nodiscard]] std::expected<FileBytes, std::string> read_file(const std::string& path);

// Writes `bytes` to `path` through a temporary file ("." + name + ".tmp-"
// + random hex) and a rename. When a file is replaced, the data is flushed
// to disk before the rename, so even a power loss keeps the old or the new
// file whole; a new file is not flushed. The temporary file is removed on
// every failure. No folder is created.
[[nodiscard]] std::expected<void, std::string> write_file_replacing(const std::string& path,
                                                                    std::span<const std::uint8_t> bytes);

// Whether a file name has the form of the temporary files this program's
// atomic writers leave only when they are killed mid-write: "." + name +
// ".tmp-" + letters and digits (write_file_replacing above, and mkstemp's
// "XXXXXX").
[[nodiscard]] bool is_temporary_file_name(std::string_view file_name);

// Removes a file, ignoring every failure (best-effort cleanup).
void remove_quietly(const std::string& path);

}  // namespace vennic::platform
