// Start-up removal of the files that interrupted work leaves behind.
#include <filesystem>
#include <unordered_set>

#include "library/library.h"
#include "platform/files.h"

namespace vennic::library {
namespace {

namespace fs = std::filesystem;

// The file names that the character rows claim in the avatars folder: each
// id's two own names and the last component of each stored path (rows made
// elsewhere may name other files). Nothing when the rows cannot be read.
std::optional<std::unordered_set<std::string>> named_files(const state::AppState& st) {
  auto conn = db::open(st.data_paths.db_path);
  if (!conn) return std::nullopt;
  auto q = conn->prepare("SELECT id, png_path, avatar_path FROM characters");
  if (!q) return std::nullopt;
  std::unordered_set<std::string> names;
  for (;;) {
    auto row = q->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    if (q->is_text(0)) {
      const std::string id = q->text(0);
      names.insert(id + ".png");
      names.insert(id + "_thumb.jpg");
    }
    for (int c = 1; c <= 2; ++c)
      if (q->is_text(c)) names.insert(fs::path(q->text(c)).filename().string());
  }
  return names;
}

// Regular files of one folder (links and folders are never touched) last
// changed before `before`, as (path, name).
std::vector<std::pair<fs::path, std::string>> old_files(const std::string& folder, fs::file_time_type before) {
  std::vector<std::pair<fs::path, std::string>> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const auto& entry : it) {
    std::error_code e;
    if (!entry.is_regular_file(e) || e || entry.is_symlink(e) || e) continue;
    const auto changed = entry.last_write_time(e);
    if (e || changed >= before) continue;
    out.emplace_back(entry.path(), entry.path().filename().string());
  }
  return out;
}

bool remove_file(const fs::path& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

}  // namespace

LeftoverCounts sweep_leftover_files(const state::AppState& st, fs::file_time_type now) {
  LeftoverCounts counts;
  const fs::file_time_type before = now - kLeftoverMinAge;
  // The names are read before the folder is listed: a file whose row is
  // inserted after this read is younger than kLeftoverMinAge, since every
  // writer inserts its row right after writing its files.
  const auto names = named_files(st);
  for (const auto& [path, name] : old_files(st.data_paths.avatars_dir, before)) {
    if (platform::is_temporary_file_name(name)) {
      counts.temporary += remove_file(path);
    } else if (names && !names->contains(name)) {
      counts.unnamed += remove_file(path);
    }
  }
  for (const auto& [path, name] : old_files(st.data_paths.data_dir, before))
    if (platform::is_temporary_file_name(name)) counts.temporary += remove_file(path);
  return counts;
}

}  // namespace vennic::library
