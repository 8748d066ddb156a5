// The wrong-PIN record kept in the data folder, so that a restart does not
// reset the count or end a lock-out early.
//
// The file holds one small JSON object, {"failures": N, "lockedUntil": MS}
// with MS the lock-out's end in Unix milliseconds (wall clock, since the
// monotonic clock starts over with the machine) or null. It is replaced
// through a temporary file that is flushed to disk before the rename, and
// the folder is flushed after it, so a crash or a power loss leaves the old
// record or the new one, never a torn one.
//
// A file that exists but cannot be read or parsed is never taken as "no
// failures": it counts as a lock-out of the full duration from the file's
// modification time (from now when even that cannot be read), so damaging
// the file buys a guesser nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace vennic::security {

struct StoredAttempts {
  std::uint32_t failures = 0;
  std::optional<std::chrono::system_clock::time_point> locked_until;

  bool operator==(const StoredAttempts&) const = default;
};

// Reads the record at `path`. No file: no failures, no lock-out. An
// unreadable file: locked until its modification time + `lockout`.
[[nodiscard]] StoredAttempts read_attempts(const std::string& path, std::chrono::milliseconds lockout);

// Replaces the record at `path` atomically and durably; the error is the
// system's reason.
[[nodiscard]] std::expected<void, std::string> write_attempts(const std::string& path, const StoredAttempts& a);

// Removes the record (no failures); a missing file is fine.
[[nodiscard]] std::expected<void, std::string> remove_attempts(const std::string& path);

}  // namespace vennic::security
