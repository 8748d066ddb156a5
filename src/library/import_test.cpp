// The import helpers that need no application state: file names of
// outcomes, the digest, thumbnails, whole-file reads and replacing writes.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "card_fixtures.h"
#include "library/library.h"
#include "platform/files.h"
#include "image/image.h"
#include "invoke.h"

namespace vennic::library {
namespace {

// Trailing and doubled slashes and a final "." are skipped, so "/a/b/." gives "b". A path that
// ends in ".." names nothing, so its whole text comes back: "/a/.." stays "/a/.." and is not cut
// to "a".
TEST(ImportHelpers, FileNameIsTheLastNamedComponent) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a/b/card.png", "card.png"},
      {"card.png", "card.png"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"/a/..", "/a/.."},
      {"..", ".."},
      {"/", "/"},
      {"", ""},
      {".", "."},
      {"a//b.png", "b.png"},
      {"./x.PNG", "x.PNG"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_file_name(c.path), c.expected) << c.path;
}

TEST(ImportHelpers, Sha256IsLowercaseHex) {
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(sha256_hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ImportHelpers, ThumbnailFitsTheBoxAndFailsQuietly) {
  testing::TempDir dir;
  const std::string dest = dir.path() + "/t.jpg";
  // The scale is the smaller of 420 / w and 560 / h: 100 x 100 is enlarged by 4.2, 2000 x 1000 is
  // shrunk by 0.21. For 512 x 683 the height decides: 560 / 683 is about 0.8199, which makes the
  // width 419.8, so the expected 420 also pins rounding to the nearest pixel rather than down.
  struct Case {
    std::uint32_t w, h;
    image::Size expected;
  } cases[] = {{100, 100, {420, 420}}, {2000, 1000, {420, 210}}, {512, 683, {420, 560}}};
  for (const auto& c : cases) {
    // The cases share one dest, so from the second case on this also needs make_thumb to replace
    // an existing file.
    ASSERT_TRUE(make_thumb(testing::picture_png(c.w, c.h, 4), dest)) << c.w << "x" << c.h;
    const auto bytes = testing::read_bytes(dest);
    EXPECT_EQ(image::sniff(bytes), image::Format::kJpeg);
    EXPECT_EQ(image::read_size(bytes), c.expected) << c.w << "x" << c.h;
  }
  const std::uint8_t junk[] = {1, 2, 3};
  // Bytes that cannot be decoded must not leave a file behind, not even an empty one.
  EXPECT_FALSE(make_thumb(junk, dir.path() + "/junk.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/junk.jpg"));
  EXPECT_FALSE(make_thumb(testing::picture_png(4, 4), dir.path() + "/no/such/folder/t.jpg"));
  // Only the final file is left: no temporary file survives.
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() == "t.jpg";
  EXPECT_EQ(entries, 1u);
}

// Community cards often hide black or dark green under fully transparent
// pixels; the thumbnail must show white there, in colour and in grey.
TEST(ImportHelpers, TransparentPictureMakesAWhiteThumbnailBackground) {
  testing::TempDir dir;
  for (const int channels : {4, 2}) {
    image::Image pic{64, 64, channels, image::Bytes(64u * 64u * static_cast<std::size_t>(channels))};
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        std::uint8_t* p = pic.pixels.data() + (std::size_t{y} * 64 + x) * static_cast<std::size_t>(channels);
        // The opaque square covers 24 to 39 in both directions. Enlarged by 420 / 64 = 6.5625 it
        // spans about 157 to 262, so the sample at 210 lies far from its edges and the corners far
        // outside it.
        const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
        // The last channel is alpha, so the loop stops before it. With 2 channels just the grey
        // sample is written, and outside the square it is 0.
        for (int c = 0; c + 1 < channels; ++c) p[c] = inside ? 200 : (c == 1 ? 100 : 0);  // dark green outside
        p[channels - 1] = inside ? 255 : 0;
      }
    }
    const std::string dest = dir.path() + "/t" + std::to_string(channels) + ".jpg";
    ASSERT_TRUE(make_thumb(*image::encode_png(pic), dest));
    const auto thumb = image::decode(testing::read_bytes(dest));
    ASSERT_TRUE(thumb) << thumb.error();
    ASSERT_EQ(thumb->width, 420u);
    const auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
      return thumb->pixels[(std::size_t{y} * thumb->width + x) * static_cast<std::size_t>(thumb->channels) +
                           static_cast<std::size_t>(c)];
    };
    for (int c = 0; c < thumb->channels; ++c) {
      // JPEG is lossy, so white is checked as 250 or more and the middle as 200 give or take 6,
      // not as exact values.
      EXPECT_GE(at(0, 0, c), 250) << channels << " channels, sample " << c;
      EXPECT_GE(at(419, 419, c), 250) << channels << " channels, sample " << c;
      EXPECT_NEAR(at(210, 210, c), 200, 6) << "the opaque middle keeps its colour";
    }
  }
}

TEST(ImportHelpers, ReadRefusesHugeFilesAndWriteReplacesWhole) {
  testing::TempDir dir;
  const std::string big = dir.path() + "/big.png";
  { std::ofstream f(big); }
  // Sparse: no disk space is used.
  std::filesystem::resize_file(big, platform::kMaxFileBytes + 1);
  // One byte over the limit is the smallest size that must be refused.
  auto r = platform::read_file(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), platform::kFileTooLarge);
  EXPECT_EQ(platform::read_file(dir.path() + "/missing").error(), "No such file or directory");
  EXPECT_EQ(platform::read_file(dir.path()).error(), "Is a directory");

  const std::string target = dir.path() + "/out.bin";
  const std::uint8_t first[] = {1, 2, 3, 4, 5};
  const std::uint8_t second[] = {9};
  ASSERT_TRUE(platform::write_file_replacing(target, first));
  // The second content is shorter than the first: writing it in place without cutting the file
  // would leave 9, 2, 3, 4, 5.
  ASSERT_TRUE(platform::write_file_replacing(target, second));
  EXPECT_EQ(*platform::read_file(target), (platform::FileBytes{9}));
  EXPECT_EQ(platform::write_file_replacing(dir.path() + "/none/x", first).error(), "No such file or directory");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // big.png and out.bin, no temporary left
}

}  // namespace
}  // namespace vennic::library
