// Replays the kept fuzz corpus and regression inputs (tests/fixtures/fuzz/)
// through the fuzz bodies, so they also run under g++ without libFuzzer.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fuzz_targets.h"

namespace vennic {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void replay(const char* target, std::optional<std::string> (*body)(const std::uint8_t*, std::size_t)) {
  const fs::path dir = fs::path(VENNIC_SOURCE_DIR) / "tests" / "fixtures" / "fuzz" / target;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto bytes = read_file(entry.path());
    EXPECT_EQ(body(bytes.data(), bytes.size()), std::nullopt) << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0) << dir;
}

TEST(FuzzReplay, PngChunks) { replay("png_chunks", fuzz::png_chunks); }
TEST(FuzzReplay, CardView) { replay("card_view", fuzz::card_view); }

}  // namespace
}  // namespace vennic
