/*
 * Keeps a failure count and an optional lock-out end in a small JSON file. Reading reports no
 * error: a missing file gives an empty record, while one that cannot be opened, read or parsed
 * gives a full lock-out, so damaging it does not reset the count. Writing fills and flushes a
 * temporary file, then renames it over the target, so a reader finds the old record or the new
 * one.
 */
#include "security/attempts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "models/json.h"

namespace vennic::security {
namespace {

using std::chrono::system_clock;

// The record is a few dozen bytes; anything much larger is not ours.
constexpr std::size_t kMaxRecordBytes = 4096;
// More failures than this cannot come from the counter (it restarts at
// every lock-out); such a record is damaged.
constexpr std::int64_t kMaxStoredFailures = 1000;

std::unexpected<std::string> sys_fail(int err) { return std::unexpected(std::string(std::strerror(err))); }

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release_close() {
    const int rc = ::close(fd);
    // Marks the descriptor as gone, so the destructor does not close the same number twice.
    fd = -1;
    return rc;
  }
};

std::optional<StoredAttempts> parse(const std::string& text) {
  auto j = json::parse_strict(text);
  if (!j || !j->is_object()) return std::nullopt;
  const auto f = j->find("failures");
  const auto u = j->find("lockedUntil");
  // Exactly the two keys that write_attempts stores; a third one makes the record damaged.
  if (f == j->end() || u == j->end() || j->size() != 2) return std::nullopt;
  if (!f->is_number_integer()) return std::nullopt;
  const auto failures = f->get<std::int64_t>();
  // 0 to 1000 pass and 1001 is damaged, so the narrowing below cannot lose bits.
  if (failures < 0 || failures > kMaxStoredFailures) return std::nullopt;
  StoredAttempts out;
  out.failures = static_cast<std::uint32_t>(failures);
  if (u->is_null()) return out;
  if (!u->is_number_integer()) return std::nullopt;
  out.locked_until = system_clock::time_point(std::chrono::milliseconds(u->get<std::int64_t>()));
  return out;
}

// A lock-out of the full duration from the file's time (or from now).
StoredAttempts unreadable(const struct stat* st, std::chrono::milliseconds lockout) {
  auto from = system_clock::now();
  if (st != nullptr) {
    // Counting from the file's time keeps the end fixed across reads: with a five-minute lock-out,
    // a file changed at 12:00 gives 12:05 however often it is read.
    from = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(st->st_mtim.tv_sec) + std::chrono::nanoseconds(st->st_mtim.tv_nsec)));
  }
  return StoredAttempts{.failures = 0, .locked_until = from + lockout};
}

}  // namespace

StoredAttempts read_attempts(const std::string& path, std::chrono::milliseconds lockout) {
  // With O_NOFOLLOW a symbolic link as the last path component fails to open and so ends in a
  // lock-out.
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (raw < 0) {
    if (errno == ENOENT) return {};
    struct stat st {};
    return unreadable(::lstat(path.c_str(), &st) == 0 ? &st : nullptr, lockout);
  }
  Fd file(raw);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return unreadable(nullptr, lockout);
  if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes)
    return unreadable(&st, lockout);
  std::string text;
  // One byte above the limit, so a file that grew after fstat is still caught by the size check in
  // the loop.
  char buf[kMaxRecordBytes + 1];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable(&st, lockout);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxRecordBytes) return unreadable(&st, lockout);
  }
  if (auto parsed = parse(text)) return *parsed;
  return unreadable(&st, lockout);
}

std::expected<void, std::string> write_attempts(const std::string& path, const StoredAttempts& a) {
  json::OrderedJson j = json::OrderedJson::object();
  j["failures"] = a.failures;
  if (a.locked_until) {
    // Whole milliseconds since the epoch, the unit parse expects; any finer fraction is dropped.
    j["lockedUntil"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(a.locked_until->time_since_epoch()).count();
  } else {
    j["lockedUntil"] = nullptr;
  }
  const std::string text = json::dump(j);

  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  // Same folder as the target, because rename cannot cross file systems.
  std::string temp = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int raw = ::mkostemp(name.data(), O_CLOEXEC);
  if (raw < 0) return sys_fail(errno);
  temp = name.data();
  Fd file(raw);
  // Takes the error by value, since unlink may overwrite errno.
  const auto fail = [&temp](int err) {
    ::unlink(temp.c_str());
    return sys_fail(err);
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename; otherwise a crash could leave the target name on incomplete data.
  if (::fsync(file.fd) != 0) return fail(errno);
  if (file.release_close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // The rename itself is durable only once the folder is flushed.
  const std::string dir = folder.empty() ? std::string(".") : folder.string();
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new record is already in place, so a failure here is not reported.
  if (d >= 0) {
    Fd dir_fd(d);
    (void)::fsync(dir_fd.fd);
  }
  return {};
}

std::expected<void, std::string> remove_attempts(const std::string& path) {
  // A file that is already absent counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return sys_fail(errno);
  return {};
}

}  // namespace vennic::security
