// The start-up sweep of what a crash leaves behind: card files and
// thumbnails of ids that never got their row (a kill between writing the
// files and inserting the row, or during "delete all characters"), and
// temporary files of interrupted atomic writes.
#include <chrono>
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "card_fixtures.h"
#include "invoke.h"
#include "png_builder.h"
#include "library/library.h"
#include "security/pin_record.h"

namespace vennic::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::vector<std::string> kArgs = {"--memory-secrets"};

void make_old(const std::string& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

std::string put_old(const std::string& path, const png::Bytes& bytes) {
  write_bytes(path, bytes);
  make_old(path);
  return path;
}

TEST(LeftoverSweep, StartUpRemovesACrashsLeftoversAndKeepsEveryNamedFile) {
  TempDir data, files;
  const auto ids = import_all(data, files, {v2_card("Kept"), v3_card("AlsoKept")});
  ASSERT_EQ(ids.size(), 2u);
  const std::string avatars = data.path() + "/avatars/";
  const auto named = avatar_files(data.path());
  ASSERT_EQ(named.size(), 4u);  // two cards, two thumbnails
  for (const auto& name : named) make_old(avatars + name);
  // A row whose avatar_path names a file of another form keeps that file.
  put_old(avatars + "custom-thumb.jpg", picture_jpeg(4, 4));
  sql(data.path(), "UPDATE characters SET avatar_path = ?1 WHERE id = ?2", {avatars + "custom-thumb.jpg", ids[1]});

  const auto pic = picture_png(4, 4);
  const std::vector<std::string> leftovers = {
      put_old(avatars + "0b6f1e6a-1111-4c3e-9d0a-000000000001.png", pic),  // import killed before its row
      put_old(avatars + "0b6f1e6a-1111-4c3e-9d0a-000000000001_thumb.jpg", picture_jpeg(4, 4)),
      put_old(avatars + "deleted-character_thumb.jpg", picture_jpeg(4, 4)),  // delete-all killed midway
      put_old(avatars + "." + ids[0] + ".png.tmp-1a2b3c4d", pic),            // a replacing write killed
      put_old(data.path() + "/.pin-attempts.json.tmp-Ab12Cd", bytes_of("{")),
  };
  const std::vector<std::string> kept = {
      put_old(data.path() + "/notes.png", pic),  // the data folder loses temporary files only
      put_old(data.path() + "/.tmp-", pic),      // not the form of a temporary file
      put_old(data.path() + "/.notes.tmp-x.y", pic),
  };
  write_bytes(avatars + "fresh-import.png", pic);  // young: an import may still be inserting its row
  fs::create_directories(avatars + "old-folder");

  auto r = run_invoke(data.path(), {call("list_characters")}, kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 1u) << r.raw;
  ASSERT_EQ(a[0]["ok"].size(), 2u) << r.raw;
  for (const auto& c : a[0]["ok"]) EXPECT_TRUE(c["avatar"].is_string()) << c["name"];

  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  std::vector<std::string> expected = named;
  expected.insert(expected.end(), {"custom-thumb.jpg", "fresh-import.png", "old-folder"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(avatar_files(data.path()), expected);
}

// When the rows cannot be read nothing is known to be unnamed: only the
// temporary files go.
TEST(LeftoverSweep, UnreadableRowsRemoveNoCardFiles) {
  TempDir data;
  auto paths = state::Paths::at(data.path());
  ASSERT_TRUE(paths) << paths.error();
  auto st = state::AppState::create(*paths, {"vennic"}, security::locked_at_start());
  ASSERT_TRUE(st) << st.error();
  write_bytes(st->data_paths.db_path, bytes_of("this is not a database, but it is long enough to look like one"));
  const std::string card = put_old(st->data_paths.avatars_dir + "/someone.png", picture_png(4, 4));
  const std::string temp = put_old(st->data_paths.avatars_dir + "/.someone.png.tmp-00ff00ff", picture_png(4, 4));

  const auto counts = library::sweep_leftover_files(*st);
  EXPECT_EQ(counts.unnamed, 0u);
  EXPECT_EQ(counts.temporary, 1u);
  EXPECT_TRUE(fs::exists(card));
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace vennic::testing
