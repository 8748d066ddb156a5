// Card PNGs written by png::embed_cards, read by community tools: an
// independent PNG chunk reader (which checks every CRC) and a
// SillyTavern-compatible card reader, run with node from
// tests/card-interop/. Without its node_modules the test is skipped, unless
// VENNIC_REQUIRE_INTEROP is set (scripts/test.d/card-interop.sh sets it).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "card/card.h"
#include "card_fixtures.h"
#include "card_reader.h"
#include "invoke.h"
#include "png/png.h"
#include "png_builder.h"

namespace vennic {
namespace {

namespace fs = std::filesystem;
using json::Json;

const fs::path kInterop = fs::path(VENNIC_SOURCE_DIR) / "tests" / "card-interop";

// Runs the node script once over all the files and parses its output as one JSON value per line.
// If the pipe cannot be opened the result is empty, and lines that fail to parse are left out, so
// a caller must compare the result's size with the number of files before relying on positions.
std::vector<Json> run_reader(const std::vector<fs::path>& files) {
  std::string cmd = "node '" + (kInterop / "read_cards.cjs").string() + "'";
  for (const auto& f : files) cmd += " '" + f.string() + "'";  // our own temp paths: no quotes inside
  std::vector<Json> out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  std::string all;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) all.append(buf, n);
  // Called only once the output has been read to its end: pclose waits for the child, which could
  // otherwise still be blocked writing to a full pipe. A non-zero status fails the test, but the
  // lines received are still parsed.
  EXPECT_EQ(pclose(pipe), 0) << cmd;
  std::size_t start = 0;
  // Only text closed by a newline counts as a line: "{}\n{}" gives one result, not two.
  for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1) {
    auto line = json::parse_strict(std::string_view(all).substr(start, nl - start));
    EXPECT_TRUE(line) << all;
    if (line) out.push_back(*line);
  }
  return out;
}

TEST(CardInterop, CommunityReadersReadOurCards) {
  // Only the presence of the variable is tested, so even an empty value forces the run.
  if (!fs::exists(kInterop / "node_modules") && !std::getenv("VENNIC_REQUIRE_INTEROP"))
    GTEST_SKIP() << "run scripts/setup to install tests/card-interop";

  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("vennic-interop-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  // The raw string leaves \n, \" and \t to the JSON parser as escapes. With the non-ASCII text, an
  // empty greeting, a negative order, an unknown member and an integer too large for 32 bits, the
  // card shows any loss in encoding or number handling when the readers' output is compared with
  // the exported pair.
  auto card = json::parse_strict(R"({"spec": "chara_card_v2", "spec_version": "2.0", "data": {
    "name": "Ярослава 🔨", "nickname": "Яра", "description": "Line one\nLine \"two\"\t\\ end",
    "first_mes": "*smiles* «Привет»", "alternate_greetings": ["a", ""], "group_only_greetings": ["g"],
    "tags": ["fantasy"], "extensions": {"depth_prompt": {"depth": 4, "prompt": "p"}},
    "character_book": {"entries": [{"keys": ["k"], "content": "c", "insertion_order": -5, "id": 3}]},
    "unknown": [1.5, null, true, 12345678901234]}})");
  ASSERT_TRUE(card);
  const card::CardView view = card::view_from_raw(*card);
  // One pair serves both inputs, so the same expected values hold for every result below.
  const auto pair = card::export_pair(*card, view);

  // The second input already has card chunks in three encodings, two before the picture data and
  // one after it, so that embedding has old cards to replace on both sides of IDAT.
  struct Input {
    const char* name;
    png::Bytes png;
  } inputs[] = {
      {"plain.png", testing::make_png({testing::ihdr_chunk(), testing::idat_chunk(), testing::iend_chunk()})},
      {"with_old_cards.png", testing::make_png({testing::ihdr_chunk(), testing::text_chunk("chara", "b2xk"),
                                                testing::ztxt_chunk("ccv3", "b2xk"), testing::idat_chunk(),
                                                testing::itxt_chunk("chara", "b2xk", true), testing::iend_chunk()})},
  };
  std::vector<fs::path> files;
  for (const auto& in : inputs) {
    auto out = png::embed_cards(in.png, pair.v3, pair.v2);
    ASSERT_TRUE(out) << out.error();
    files.push_back(dir / in.name);
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before node opens it.
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
  }

  const auto results = run_reader(files);
  ASSERT_EQ(results.size(), files.size());
  for (const auto& r : results) {
    ASSERT_FALSE(r.contains("error")) << r.dump();
    // The same list is expected for both inputs: the old cards are gone, including the iTXt chunk
    // after IDAT, and the new pair sits between the header and the picture.
    EXPECT_EQ(r["types"], Json::parse(R"(["IHDR","tEXt","tEXt","IDAT","IEND"])")) << r["file"];
    EXPECT_EQ(r["chunks"], Json::array({Json::array({"ccv3", pair.v3}), Json::array({"chara", pair.v2})})) << r["file"];
    EXPECT_EQ(r["card"], pair.v3) << "the card reader prefers ccv3: " << r["file"];
  }
  fs::remove_all(dir);
}

// A V2 card as community tools write it: V1 fields kept at the top level
// too, and a lorebook whose book lacks "extensions" and whose entries lack
// "extensions", "enabled", "insertion_order" or "use_regex". Both copies of
// its export must pass both strict readers (the V2 copy as V2, the V3 copy
// as V3), and V1-only readers must see the edit made in the program.
TEST(CardInterop, ExportOfALorebookLackingMembersPassesStrictReaders) {
  if (!fs::exists(kInterop / "node_modules") && !std::getenv("VENNIC_REQUIRE_INTEROP"))
    GTEST_SKIP() << "run scripts/setup to install tests/card-interop";
  testing::TempDir data, files;
  // The top level and "data" start with the same name and description, so an edit that reached
  // only one of them would show. The three entries lack different members: the first has only keys
  // and content, the second has the optional ones, the third has just "enabled".
  auto card = json::parse_strict(R"({"spec": "chara_card_v2", "spec_version": "2.0",
    "name": "Old", "description": "old description", "first_mes": "Hi", "talkativeness": "0.5",
    "data": {"name": "Old", "description": "old description", "personality": "", "scenario": "",
      "first_mes": "Hi", "mes_example": "", "creator_notes": "", "system_prompt": "",
      "post_history_instructions": "", "alternate_greetings": [], "tags": [], "creator": "",
      "character_version": "", "extensions": {},
      "character_book": {"name": "Lore", "entries": [
        {"keys": ["tower"], "content": "A tower."},
        {"keys": ["sea"], "content": "The sea.", "enabled": false, "insertion_order": 7, "use_regex": true,
         "extensions": {"position": 1}},
        {"keys": ["road"], "content": "A road.", "enabled": true}]}}})");
  ASSERT_TRUE(card);
  const std::string source = files.path() + "/v2.png";
  testing::write_bytes(source, testing::card_png(*card));
  const std::string dest = files.path() + "/export.png";
  // The import needs a run of its own, because the calls of the next run are built from the id it
  // returns.
  auto a = testing::answers(
      testing::run_invoke(data.path(), {testing::call("import_cards", {{"paths", {source}}})}, {"--memory-secrets"}));
  ASSERT_EQ(a.size(), 1u);
  const std::string id = a[0]["ok"][0]["character"]["id"];
  // The export comes last in this run so that it sees the description and the name set by the two
  // calls before it.
  a = testing::answers(testing::run_invoke(
      data.path(),
      {testing::call("update_character_text", {{"id", id}, {"path", "description"}, {"text", "new description"}}),
       testing::call("rename_character", {{"id", id}, {"name", "New"}}),
       testing::call("export_character", {{"id", id}, {"lang", "original"}, {"dest", dest}})},
      {"--memory-secrets"}));
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a[2]["ok"], dest) << a[0] << a[1] << a[2];

  const auto read = testing::read_with_community_reader({dest});
  ASSERT_EQ(read.size(), 1u);
  ASSERT_FALSE(read[0].contains("error")) << read[0];
  // Also fixes the chunk order, ccv3 before chara, which the two references below index by
  // position.
  EXPECT_EQ(read[0]["checks"], Json::parse(R"([["ccv3", "v3"], ["chara", "v2"]])")) << read[0]["chunks"];
  EXPECT_EQ(read[0]["strict"], Json::parse(R"([["ccv3", true], ["chara", true]])"));
  const Json& v3 = read[0]["chunks"][0][1];
  const Json& v2 = read[0]["chunks"][1][1];
  for (const Json* exported : {&v3, &v2}) {
    const Json& book = (*exported)["data"]["character_book"];
    EXPECT_EQ(book["extensions"], Json::object());
    const Json& entries = book["entries"];
    EXPECT_EQ(entries[0]["extensions"], Json::object());
    EXPECT_EQ(entries[0]["enabled"], true);
    // A missing insertion_order is filled with the entry's position in the book: entry 0 gets 0
    // and entry 2 gets 2, while entry 1 keeps its own 7.
    EXPECT_EQ(entries[0]["insertion_order"], 0);
    EXPECT_EQ(entries[1]["enabled"], false) << "members present stay";
    EXPECT_EQ(entries[1]["insertion_order"], 7);
    EXPECT_EQ(entries[1]["extensions"], Json({{"position", 1}}));
    EXPECT_EQ(entries[2]["insertion_order"], 2);
    // The card had these fields at the top level, so the edits must appear there as well as inside
    // "data".
    EXPECT_EQ((*exported)["name"], "New");
    EXPECT_EQ((*exported)["description"], "new description");
    EXPECT_EQ((*exported)["first_mes"], "Hi");
    EXPECT_FALSE(exported->contains("personality")) << "top-level fields the card lacked are not added";
    EXPECT_EQ((*exported)["talkativeness"], "0.5");
  }
  // The default for use_regex is added to the V3 copy only, so from here on the two copies are
  // checked separately.
  EXPECT_EQ(v3["data"]["character_book"]["entries"][0]["use_regex"], false);
  EXPECT_EQ(v3["data"]["character_book"]["entries"][1]["use_regex"], true);
  EXPECT_FALSE(v2["data"]["character_book"]["entries"][0].contains("use_regex")) << "V2 has no use_regex";
  EXPECT_EQ(v2["data"]["character_book"]["entries"][1]["use_regex"], true) << "a member present stays";
}

}  // namespace
}  // namespace vennic
