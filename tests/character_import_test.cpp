// Black-box tests of card import through vennic-invoke: the three card
// versions, duplicates, refused files, chunk choice, thumbnails, the demo
// card, the start-up import and what a clean exit or a kill leaves.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "card_fixtures.h"
#include "card_reader.h"
#include "db/db.h"
#include "invoke.h"
#include "models/base64.h"
#include "png_builder.h"
#include "process.h"

namespace vennic::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::vector<std::string> kArgs = {"--memory-secrets"};

std::size_t count_events(const InvokeResult& r, const std::string& name) {
  std::size_t n = 0;
  for (const auto& l : r.lines) n += l.is_object() && l.value("event", "") == name;
  return n;
}

std::string put(const TempDir& dir, const std::string& name, const png::Bytes& bytes) {
  const std::string path = dir.path() + "/" + name;
  write_bytes(path, bytes);
  return path;
}

// The characters' names in the database at `db_path`, sorted, read by a
// connection of this process (which replays a log a killed run left).
std::vector<std::string> stored_names(const std::string& db_path) {
  std::vector<std::string> names;
  auto conn = db::open(db_path);
  if (!conn) return {conn.error()};
  auto stmt = conn->prepare("SELECT name FROM characters ORDER BY name");
  if (!stmt) return {stmt.error()};
  while (stmt->step().value_or(false)) names.push_back(stmt->text(0));
  return names;
}

// Reads the child's output until a line that is an answer; false at its end.
bool read_until_answer(int fd) {
  std::string out;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c != '\n') {
      out += c;
      continue;
    }
    if (out.starts_with("{\"ok\":") || out.starts_with("{\"err\":")) return true;
    out.clear();
  }
  return false;
}

TEST(CharacterImport, ImportsEachVersionRecognisesDuplicatesAndRefusesNonCards) {
  TempDir data, files;
  const auto v1 = put(files, "v1.png", card_png(v1_card("Flat", {" NSFW "})));
  const auto v2 = put(files, "v2.png", card_png(v2_card("Second", {"cozy"}), "chara", picture_png(512, 683)));
  const auto v3 = put(files, "v3.PNG", card_png(v3_card("Third", {"nsflight"}), "ccv3"));
  const auto again = put(files, "copy-of-v2.png", read_bytes(v2));
  const auto jpeg = put(files, "photo.png", picture_jpeg(8, 8));
  const auto plain = put(files, "plain.png", picture_png(8, 8));
  const std::string missing = files.path() + "/missing.png";

  auto r = run_invoke(data.path(),
                      {call("import_cards", {{"paths", {v1, v2, v3, again, jpeg, plain, missing}}}),
                       call("import_cards", {{"paths", {jpeg, missing}}})},
                      kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 2u) << r.raw;
  const json& out = a[0]["ok"];
  ASSERT_EQ(out.size(), 7u) << r.raw;

  struct Expect {
    const char* file_name;
    const char* name;
    const char* spec;
    bool nsfw;
    std::size_t greetings;
  } ok[] = {
      {"v1.png", "Flat", "V1", true, 1}, {"v2.png", "Second", "V2", false, 2}, {"v3.PNG", "Third", "V3", true, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    const json& o = out[i];
    EXPECT_EQ(o["fileName"], ok[i].file_name);
    EXPECT_EQ(o["duplicate"], false);
    EXPECT_TRUE(o["error"].is_null()) << o;
    EXPECT_EQ(o["character"]["name"], ok[i].name);
    EXPECT_EQ(o["character"]["specVersion"], ok[i].spec);
    EXPECT_EQ(o["character"]["nsfw"], ok[i].nsfw);
    EXPECT_EQ(o["character"]["greetingCount"], ok[i].greetings);
    EXPECT_TRUE(o["character"]["avatar"].get<std::string>().starts_with("data:image/jpeg;base64,/9j/"));
  }
  // Same bytes: the first character, nothing added.
  EXPECT_EQ(out[3]["duplicate"], true);
  EXPECT_EQ(out[3]["character"]["id"], out[1]["character"]["id"]);
  EXPECT_EQ(out[4]["error"], "Это не PNG-файл");
  EXPECT_EQ(out[5]["error"], "В PNG не найдена карточка персонажа (текстовых чанков нет)");
  EXPECT_EQ(out[6]["error"], "Не удалось прочитать файл: No such file or directory");
  EXPECT_TRUE(out[6]["character"].is_null());
  // One event for the first list, none for the list that only failed.
  EXPECT_EQ(count_events(r, "characters:changed"), 1u) << r.raw;
  EXPECT_EQ(a[1]["ok"][0]["error"], "Это не PNG-файл");

  // Rows: stored bytes unchanged, raw_json written compactly, thumbnail
  // fitted into 420 x 560.
  const std::string v2_id = out[1]["character"]["id"];
  EXPECT_EQ(read_bytes(data.path() + "/avatars/" + v2_id + ".png"), read_bytes(v2));
  EXPECT_EQ(image::read_size(read_bytes(data.path() + "/avatars/" + v2_id + "_thumb.jpg")), (image::Size{420, 560}));
  EXPECT_EQ(sql_column(data.path(), "SELECT raw_json FROM characters WHERE id = ?1", {v2_id})[0],
            v2_card("Second", {"cozy"}).dump());
  EXPECT_EQ(sql_column(data.path(), "SELECT tags FROM characters WHERE id = ?1", {v2_id})[0], R"(["cozy"])");
  EXPECT_EQ(sql_column(data.path(), "SELECT COUNT(*) FROM characters")[0], "3");
  EXPECT_EQ(avatar_files(data.path()).size(), 6u);
}

// A batch is prepared on several threads: outcomes still come in list
// order, and of identical files in one call the first becomes the
// character and every later one is its duplicate, however the preparing
// threads interleave.
TEST(CharacterImport, ParallelBatchKeepsOrderAndFindsDuplicatesWithinTheCall) {
  TempDir data, files;
  std::vector<std::string> paths;
  std::vector<std::string> distinct;
  for (int i = 0; i < 24; ++i)
    distinct.push_back(put(files, "c" + std::to_string(i) + ".png", card_png(v2_card("C" + std::to_string(i)))));
  for (int i = 0; i < 24; ++i) {
    paths.push_back(distinct[i]);
    if (i % 3 == 0) paths.push_back(put(files, "twin" + std::to_string(i) + ".png", read_bytes(distinct[i])));
    if (i % 7 == 0) paths.push_back(files.path() + "/missing" + std::to_string(i) + ".png");
  }
  paths.push_back(distinct[5]);  // the same path twice, last

  auto r = run_invoke(data.path(), {call("import_cards", {{"paths", paths}})}, kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 1u) << r.raw;
  const json& out = a[0]["ok"];
  ASSERT_EQ(out.size(), paths.size()) << r.raw;
  std::map<std::string, std::string> first_id;  // card name -> id of its first outcome
  std::size_t added = 0, duplicates = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const json& o = out[i];
    EXPECT_EQ(o["fileName"], std::filesystem::path(paths[i]).filename().string()) << i;
    if (paths[i].find("missing") != std::string::npos) {
      EXPECT_EQ(o["error"], "Не удалось прочитать файл: No such file or directory") << i;
      continue;
    }
    const std::string name = o["character"]["name"];
    auto [it, fresh] = first_id.emplace(name, o["character"]["id"]);
    EXPECT_EQ(o["duplicate"], !fresh) << i << " " << name;
    EXPECT_EQ(o["character"]["id"], it->second) << i;
    (fresh ? added : duplicates)++;
  }
  EXPECT_EQ(added, 24u);
  EXPECT_EQ(duplicates, 9u);
  EXPECT_EQ(sql_column(data.path(), "SELECT COUNT(*) FROM characters")[0], "24");
  EXPECT_EQ(avatar_files(data.path()).size(), 48u);
  EXPECT_EQ(count_events(r, "characters:changed"), 1u);
}

TEST(CharacterImport, ChoosesTheCardChunkAndNamesWhatItFound) {
  TempDir data, files;
  const auto pic = picture_png(16, 16);
  const std::string good_v2 = card_b64(v2_card("FromChara"));
  const std::string good_v3 = card_b64(v3_card("FromCcv3"));
  struct Case {
    const char* what;
    std::vector<png::Chunk> chunks;
    std::string expected;  // a name, or the error text
  } cases[] = {
      {"ccv3 wins over chara", {text_chunk("chara", good_v2), text_chunk("ccv3", good_v3)}, "FromCcv3"},
      {"chara alone", {text_chunk("chara", good_v2)}, "FromChara"},
      {"a later broken chara wipes the good one",
       {text_chunk("chara", good_v2), text_chunk("chara", "%%%not base64%%%")},
       "В PNG не найдена карточка персонажа (найдены чанки: chara)"},
      {"broken zTXt ccv3 falls back to chara",
       {ztxt_chunk("ccv3", good_v3), text_chunk("chara", good_v2)},
       "FromChara"},
      {"other keywords listed once, in order",
       {text_chunk("Software", "x"), text_chunk("Comment", "y"), text_chunk("Software", "z")},
       "В PNG не найдена карточка персонажа (найдены чанки: Software, Comment)"},
      {"iTXt chara", {itxt_chunk("chara", good_v2, true)}, "FromChara"},
      {"a later chara chunk without text keeps the earlier card",
       {text_chunk("chara", good_v2), png::Chunk{type_of("zTXt"), bytes_of(std::string("chara\0\0not zlib", 15))},
        png::Chunk{type_of("tEXt"), bytes_of("charaWithoutNul")}},
       "FromChara"},
      {"a repeated key keeps its last value, as other card tools read it",
       {text_chunk("chara",
                   base64::encode(R"({"spec":"chara_card_v2","data":{"name":"First","tags":[],"name":"Last"}})"))},
       "Last"},
      {"a later undecodable ccv3 leaves chara to decide",
       {text_chunk("ccv3", good_v3), text_chunk("chara", good_v2), text_chunk("ccv3", "bm90IGpzb24=")},
       "FromChara"},
  };
  // The zTXt case must really be broken: corrupt its stream.
  auto& z = cases[3].chunks[0].data;
  z.back() ^= 0xff;
  z[z.size() - 2] ^= 0xff;

  std::vector<std::string> paths;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    paths.push_back(put(files, "c" + std::to_string(i) + ".png", with_chunks_after_ihdr(pic, cases[i].chunks)));
  auto r = run_invoke(data.path(), {call("import_cards", {{"paths", paths}})}, kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 1u) << r.raw;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json& o = a[0]["ok"][i];
    const std::string got =
        o["error"].is_null() ? o["character"]["name"].get<std::string>() : o["error"].get<std::string>();
    EXPECT_EQ(got, cases[i].expected) << cases[i].what;
  }
}

// A small file of compressed card chunks that inflate to far more than
// their size: together they may inflate 64 MiB, and the chunks past that
// yield nothing, so the good card that follows them is not read.
TEST(CharacterImport, CompressedCardChunksShareOneInflateBudgetPerFile) {
  TempDir data, files;
  const std::string junk_zlib = zlib_compress(std::string(40u << 20, '!'), 9);
  const png::Chunk junk{type_of("zTXt"), bytes_of(std::string("ccv3\0\0", 6) + junk_zlib)};
  const auto good = ztxt_chunk("chara", card_b64(v2_card("PastTheBudget")));
  const auto pic = picture_png(8, 8);
  const auto within = put(files, "within.png", with_chunks_after_ihdr(pic, {junk, good}));
  const auto past = put(files, "past.png", with_chunks_after_ihdr(pic, {junk, junk, good}));
  ASSERT_LT(read_bytes(past).size(), 200'000u);

  auto a = answers(run_invoke(data.path(), {call("import_cards", {{"paths", {within, past}}})}, kArgs));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["ok"][0]["character"]["name"], "PastTheBudget") << a[0];
  EXPECT_EQ(a[0]["ok"][1]["error"], "В PNG не найдена карточка персонажа (найдены чанки: ccv3, chara)") << a[0];
}

// The version marks match letter case exactly; a "data" object alone makes
// a V2 card. Adult tags are found inside longer words, and tag elements
// that are not texts are ignored.
TEST(CharacterImport, RecognisesVersionAndAdultTagsByTheirRules) {
  TempDir data, files;
  struct Case {
    const char* what;
    json card;
    const char* spec;
    bool nsfw;
    json tags;
  } cases[] = {
      {"v3 spec", {{"spec", "chara_card_v3"}, {"data", {{"name", "a"}}}}, "V3", false, json::array()},
      {"spec in capitals with data",
       {{"spec", "CHARA_CARD_V3"}, {"data", {{"name", "b"}}}},
       "V2",
       false,
       json::array()},
      {"data without spec",
       {{"data", {{"name", "c"}, {"tags", {5, "SFW", nullptr, "x-nsfw-y"}}}}},
       "V2",
       true,
       json({"SFW", "x-nsfw-y"})},
      {"spec that is no text",
       {{"spec", 3}, {"data", {{"name", "d"}, {"tags", {1, "NSFLight"}}}}},
       "V2",
       true,
       json({"NSFLight"})},
      {"v3 spec on a flat card", {{"spec", "card_v3"}, {"name", "e"}, {"tags", {"safe"}}}, "V3", false, json({"safe"})},
      {"flat card, tags not a list", {{"name", "f"}, {"tags", "nsfw"}}, "V1", false, json::array()},
  };
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    paths.push_back(put(files, "s" + std::to_string(i) + ".png", card_png(cases[i].card)));
  auto r = run_invoke(data.path(), {call("import_cards", {{"paths", paths}})}, kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 1u) << r.raw;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json& c = a[0]["ok"][i]["character"];
    ASSERT_TRUE(c.is_object()) << cases[i].what << ": " << a[0]["ok"][i];
    EXPECT_EQ(c["specVersion"], cases[i].spec) << cases[i].what;
    EXPECT_EQ(c["nsfw"], cases[i].nsfw) << cases[i].what;
    EXPECT_EQ(c["tags"], cases[i].tags) << cases[i].what;
  }
}

TEST(CharacterImport, UndecodablePictureImportsWithoutThumbnail) {
  TempDir data, files;
  // A valid PNG structure whose IDAT holds no zlib stream, and a header
  // that declares 400 megapixels: neither gets a thumbnail.
  png::Chunk bad_idat{type_of("IDAT"), bytes_of("not zlib")};
  const auto broken =
      make_png({ihdr_chunk(), text_chunk("chara", card_b64(v2_card("Broken"))), bad_idat, iend_chunk()});
  auto huge = card_png(v2_card("Huge"), "chara", picture_png(1, 1));
  const std::uint8_t dims[8] = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20};
  std::copy(dims, dims + 8, huge.begin() + 16);
  auto r = run_invoke(data.path(),
                      {call("import_cards", {{"paths", {put(files, "b.png", broken), put(files, "h.png", huge)}}}),
                       call("list_characters")},
                      kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 2u) << r.raw;
  for (const auto& o : a[0]["ok"]) {
    EXPECT_TRUE(o["error"].is_null()) << o;
    EXPECT_TRUE(o["character"]["avatar"].is_null()) << o;
  }
  EXPECT_EQ(sql_column(data.path(), "SELECT avatar_path FROM characters"), (std::vector<std::string>{"NULL", "NULL"}));
  EXPECT_EQ(avatar_files(data.path()).size(), 2u);  // the two card PNGs only
}

// The row insert can fail after the files were written (here a trigger
// stands in for a full disk or a concurrent import of the same file); the
// files must not stay behind.
TEST(CharacterImport, FailedInsertRemovesTheWrittenFiles) {
  TempDir data, files;
  ASSERT_EQ(answers(run_invoke(data.path(), {call("list_characters")}, kArgs)).size(), 1u);
  sql(data.path(), "CREATE TRIGGER refuse BEFORE INSERT ON characters BEGIN SELECT RAISE(FAIL, 'disk full'); END");
  auto r = run_invoke(data.path(), {call("import_cards", {{"paths", {put(files, "a.png", card_png(v2_card("A")))}}})},
                      kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 1u) << r.raw;
  EXPECT_EQ(a[0]["ok"][0]["error"], "Не удалось сохранить карточку: disk full");
  EXPECT_TRUE(avatar_files(data.path()).empty());
  EXPECT_EQ(count_events(r, "characters:changed"), 0u);
}

// The program holds a connection open, so a command's own close no longer
// folds the log into the file: a clean exit must still leave the file alone
// holding every import, and a kill right after an import's answer must lose
// nothing of it.
TEST(CharacterImport, ImportsSurviveACleanExitInTheFileAloneAndAKillInTheLog) {
  TempDir data, files, copy;
  const std::string db_path = data.path() + "/vennic.sqlite3";
  const auto clean = put(files, "clean.png", card_png(v2_card("Clean")));
  ASSERT_EQ(answers(run_invoke(data.path(), {call("import_cards", {{"paths", {clean}}})}, kArgs)).at(0).count("ok"),
            1u);
  EXPECT_FALSE(fs::exists(db_path + "-wal") && fs::file_size(db_path + "-wal") > 0);
  fs::copy_file(db_path, copy.path() + "/vennic.sqlite3");
  EXPECT_EQ(stored_names(copy.path() + "/vennic.sqlite3"), std::vector<std::string>{"Clean"});

  const auto killed = put(files, "killed.png", card_png(v2_card("Killed")));
  test::Daemon d =
      test::start_process({VENNIC_INVOKE_PATH, "--memory-secrets"}, call("import_cards", {{"paths", {killed}}}) + "\n",
                          {{"VENNIC_DATA_DIR", data.path()}}, true, true);
  ASSERT_GT(d.pid, 0);
  const bool answered = read_until_answer(d.out_fd);
  kill(d.pid, SIGKILL);
  waitpid(d.pid, nullptr, 0);
  d.pid = -1;
  test::stop_process(d);
  ASSERT_TRUE(answered);
  // The import is in the log only: the test would pass without the log's
  // replay otherwise.
  ASSERT_TRUE(fs::exists(db_path + "-wal"));
  EXPECT_GT(fs::file_size(db_path + "-wal"), 0u);
  EXPECT_EQ(stored_names(db_path), (std::vector<std::string>{"Clean", "Killed"}));
}

TEST(CharacterImport, DemoCardTwiceGivesTheSameMira) {
  TempDir data;
  auto r = run_invoke(data.path(), {call("import_demo_card"), call("import_demo_card")}, kArgs);
  auto a = answers(r);
  ASSERT_EQ(a.size(), 2u) << r.raw;
  EXPECT_EQ(a[0]["ok"]["name"], "Mira");
  EXPECT_EQ(a[0]["ok"]["specVersion"], "V3");
  EXPECT_EQ(a[0]["ok"]["nsfw"], false);
  EXPECT_EQ(a[0]["ok"]["tags"], json({"cozy", "adventure", "female"}));
  EXPECT_EQ(a[0]["ok"]["greetingCount"], 2);
  EXPECT_EQ(a[1]["ok"], a[0]["ok"]);
  EXPECT_EQ(count_events(r, "characters:changed"), 2u);
  // The file stays, with both card chunks right after IHDR.
  const auto demo = read_bytes(data.path() + "/demo-card.png");
  auto chunks = png::read_chunks(demo);
  ASSERT_TRUE(chunks);
  ASSERT_GE(chunks->size(), 5u);
  EXPECT_EQ((*chunks)[0].type, png::kTypeIhdr);
  auto cards = card_chunks(demo);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].first, "ccv3");
  EXPECT_EQ(cards[1].first, "chara");
  EXPECT_EQ(cards[0].second["data"]["character_book"]["entries"][0]["keys"], json({"lighthouse", "map"}));
  EXPECT_EQ(cards[1].second["spec"], "chara_card_v2");
  EXPECT_FALSE(cards[1].second["data"].contains("nickname"));
  EXPECT_FALSE(cards[1].second["data"].contains("group_only_greetings"));
  if (card_reader_available()) {
    const auto read = read_with_community_reader({data.path() + "/demo-card.png"});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0].contains("error")) << read[0];
    EXPECT_EQ(read[0]["card"]["data"]["name"], "Mira") << read[0];
  }
}

TEST(CharacterImport, PngArgumentsAreImportedAtStartUp) {
  TempDir data, files;
  const auto card = put(files, "Start.PnG", card_png(v2_card("Starter")));
  std::vector<std::string> args = kArgs;
  args.insert(args.end(), {"--", "--chat", card, files.path() + "/absent.png"});
  auto r = run_invoke(data.path(), {}, args);
  EXPECT_EQ(r.exit_code, 0) << r.raw;
  EXPECT_EQ(count_events(r, "characters:changed"), 1u) << r.raw;
  auto list = answers(run_invoke(data.path(), {call("list_characters")}, kArgs));
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]["ok"].size(), 1u);
  EXPECT_EQ(list[0]["ok"][0]["name"], "Starter");
}

}  // namespace
}  // namespace vennic::testing
