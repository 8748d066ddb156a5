// Card PNGs written the way other tools write them (tests/card-interop/
// make_fixtures.cjs) read by our chunk readers.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "card/card.h"
#include "png/png.h"
#include "png_builder.h"

namespace vennic {
namespace {

namespace fs = std::filesystem;
// Built from the source directory macro, so the fixtures are found whatever directory the test
// runs in.
const fs::path kDir = fs::path(VENNIC_SOURCE_DIR) / "tests" / "fixtures" / "cards";

png::Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened yields an empty result instead of an error, so callers must check
  // what they got.
  return png::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(CardFixtures, OtherToolsCardsReadBack) {
  const png::Bytes manifest_bytes = read_file(kDir / "expected.json");
  auto manifest = json::parse_strict(std::string(manifest_bytes.begin(), manifest_bytes.end()));
  ASSERT_TRUE(manifest) << manifest.error();
  // A lower bound, so that a nearly empty manifest cannot make the loop below pass without
  // checking anything.
  ASSERT_GE(manifest->size(), 10u);
  for (const auto& [name, chunks] : manifest->items()) {
    const png::Bytes file = read_file(kDir / name);
    ASSERT_FALSE(file.empty()) << name;
    std::vector<std::pair<std::string, json::Json>> expected;
    // Each manifest value is a list of [keyword, card] pairs; the comparison below also depends on
    // their order.
    for (const auto& c : chunks) expected.emplace_back(c[0].get<std::string>(), c[1]);
    EXPECT_EQ(testing::card_chunks(file), expected) << name;

    // The card survives a rewrite of the file with its own pair.
    for (const auto& [keyword, card] : expected) {
      // A null card has nothing to export, so only the read-back check above covers it.
      if (card.is_null()) continue;
      const card::CardView view = card::view_from_raw(card);
      EXPECT_NE(view.name, card::kUnnamed) << name;
      const auto pair = card::export_pair(card, view);
      auto rewritten = png::embed_cards(file, pair.v3, pair.v2);
      ASSERT_TRUE(rewritten) << name << ": " << rewritten.error();
      // Exactly two chunks must remain, ccv3 first, whichever card chunks the fixture started
      // with.
      EXPECT_EQ(testing::card_chunks(*rewritten),
                (std::vector<std::pair<std::string, json::Json>>{{"ccv3", pair.v3}, {"chara", pair.v2}}))
          << name;
    }
  }
}

}  // namespace
}  // namespace vennic
