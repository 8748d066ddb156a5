// Tests of sniffing, decoding, the size budget, the area resampler and the
// encoders, on real files written by the codecs themselves.
#include "image/image.h"

#include <cstring>

#include <gtest/gtest.h>
#include <webp/encode.h>

#include "card_fixtures.h"
#include "png_builder.h"

namespace vennic::image {
namespace {

using testing::gradient;

Bytes webp_of(const Image& img) {
  std::uint8_t* out = nullptr;
  std::size_t n = img.channels == 4
                      ? WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(img.width),
                                               static_cast<int>(img.height), static_cast<int>(img.width * 4), &out)
                      : WebPEncodeLosslessRGB(img.pixels.data(), static_cast<int>(img.width),
                                              static_cast<int>(img.height), static_cast<int>(img.width * 3), &out);
  Bytes b(out, out + n);
  WebPFree(out);
  return b;
}

TEST(Image, SniffsByContentOnly) {
  const auto png = testing::picture_png(2, 2);
  const auto jpeg = testing::picture_jpeg(2, 2);
  const auto webp = webp_of(gradient(2, 2));
  EXPECT_EQ(sniff(png), Format::kPng);
  EXPECT_EQ(sniff(jpeg), Format::kJpeg);
  EXPECT_EQ(sniff(webp), Format::kWebp);
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  const Bytes riff_wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_FALSE(sniff(gif));
  EXPECT_FALSE(sniff(riff_wave));
  EXPECT_FALSE(sniff(Bytes{}));
  EXPECT_FALSE(decode(gif));
}

TEST(Image, DecodesEachFormatKeepingTheChannelLayout) {
  struct Case {
    const char* what;
    Bytes bytes;
    int channels;
  } cases[] = {
      {"png grey", testing::picture_png(5, 3, 1), 1}, {"png grey+alpha", testing::picture_png(5, 3, 2), 2},
      {"png rgb", testing::picture_png(5, 3, 3), 3},  {"png rgba", testing::picture_png(5, 3, 4), 4},
      {"jpeg", testing::picture_jpeg(5, 3), 3},       {"webp rgb", webp_of(gradient(5, 3, 3)), 3},
      {"webp rgba", webp_of(gradient(5, 3, 4)), 4},
  };
  for (const auto& c : cases) {
    auto img = decode(c.bytes);
    ASSERT_TRUE(img) << c.what << ": " << img.error();
    EXPECT_EQ(img->width, 5u) << c.what;
    EXPECT_EQ(img->height, 3u) << c.what;
    EXPECT_EQ(img->channels, c.channels) << c.what;
    EXPECT_EQ(img->pixels.size(), 5u * 3 * c.channels) << c.what;
  }
  // Lossless formats give back the very pixels.
  EXPECT_EQ(decode(testing::picture_png(7, 4, 4))->pixels, gradient(7, 4, 4).pixels);
  EXPECT_EQ(decode(webp_of(gradient(7, 4, 3)))->pixels, gradient(7, 4, 3).pixels);
}

TEST(Image, RefusesBrokenData) {
  auto png = testing::picture_png(40, 40);
  Bytes truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  auto jpeg = testing::picture_jpeg(40, 40);
  Bytes jpeg_head(jpeg.begin(), jpeg.begin() + 20);
  for (const auto& bytes : {truncated, jpeg_head, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}}) {
    EXPECT_FALSE(decode(bytes));
  }
}

// A header may claim any size; the budget is checked before any pixel
// buffer exists, so these tiny files are refused at once.
TEST(Image, RefusesDeclaredSizesOverTheBudgetBeforeDecoding) {
  auto png = testing::picture_png(1, 1);
  // IHDR width and height sit at bytes 16..23; 20000 x 20000 = 400 MP.
  const std::uint8_t big[8] = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20};
  std::memcpy(png.data() + 16, big, 8);
  auto size = read_size(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (Size{20000, 20000}));
  auto r = decode(png);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("too large"), std::string::npos) << r.error();

  // JPEG: patch the frame header (FFC0: length, precision, height, width).
  auto jpeg = testing::picture_jpeg(8, 8);
  bool patched = false;
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      jpeg[i + 5] = jpeg[i + 7] = 0xff;
      jpeg[i + 6] = jpeg[i + 8] = 0x00;
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  EXPECT_EQ(*read_size(jpeg), (Size{65280, 65280}));
  r = decode(jpeg);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("too large"), std::string::npos) << r.error();
}

TEST(Image, FitWithinKeepsTheAspectAndEnlarges) {
  struct Case {
    Size source, expected;
  } cases[] = {
      {{100, 100}, {420, 420}}, {{1024, 1024}, {420, 420}}, {{2000, 1000}, {420, 210}},
      {{512, 683}, {420, 560}}, {{512, 768}, {373, 560}},   {{10000, 1}, {420, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_within(c.source, {420, 560}), c.expected) << c.source.width << "x" << c.source.height;
  }
}

TEST(Image, ResampleAveragesTheCoveredArea) {
  // 2x2 -> 1x1: the mean of the four pixels.
  Image four{2, 2, 1, {0, 100, 200, 255}};
  EXPECT_EQ(resample(four, {1, 1}).pixels, (Bytes{139}));
  // 4x1 -> 3x1: each target pixel covers 4/3 source pixels.
  Image row{4, 1, 1, {0, 90, 180, 255}};
  EXPECT_EQ(resample(row, {3, 1}).pixels, (Bytes{23, 135, 236}));
  // A flat picture stays flat at every size, shrunk or enlarged.
  Image flat{7, 5, 3, Bytes(7 * 5 * 3, 77)};
  for (Size s : {Size{3, 2}, Size{7, 5}, Size{20, 13}, Size{1, 1}}) {
    auto out = resample(flat, s);
    ASSERT_EQ(out.pixels.size(), std::size_t{s.width} * s.height * 3);
    for (auto p : out.pixels) ASSERT_EQ(p, 77) << s.width << "x" << s.height;
  }
  // Enlarging a 1x2 picture keeps each half's value.
  Image two{1, 2, 1, {10, 250}};
  EXPECT_EQ(resample(two, {1, 4}).pixels, (Bytes{10, 10, 250, 250}));
}

TEST(Image, EncodersProduceReadableFilesAndJpegDropsAlpha) {
  for (int channels = 1; channels <= 4; ++channels) {
    const auto src = gradient(9, 6, channels);
    auto jpeg = encode_jpeg(src, 84);
    ASSERT_TRUE(jpeg) << channels;
    auto back = decode(*jpeg);
    ASSERT_TRUE(back) << channels;
    EXPECT_EQ(back->channels, channels <= 2 ? 1 : 3) << channels;
    auto png = encode_png(src);
    ASSERT_TRUE(png) << channels;
    EXPECT_EQ(decode(*png)->pixels, src.pixels) << channels;
  }
  EXPECT_FALSE(encode_jpeg(Image{}, 84));
  EXPECT_FALSE(encode_png(Image{}));
}

// A PNG file of one row from its raw scanline (filter byte included), with
// the chunks `extra` ("PLTE", "tRNS", ...) before its pixels.
Bytes png_of_row(std::uint32_t width, int bit_depth, int colour_type, const Bytes& row,
                 const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
  png::Bytes ihdr(13, 0);
  for (int i = 0; i < 4; ++i) ihdr[3 - i] = static_cast<std::uint8_t>(width >> (8 * i));
  ihdr[7] = 1;  // height
  ihdr[8] = static_cast<std::uint8_t>(bit_depth);
  ihdr[9] = static_cast<std::uint8_t>(colour_type);
  std::vector<png::Chunk> chunks = {{png::kTypeIhdr, ihdr}};
  for (const auto& [type, data] : extra) chunks.push_back({testing::type_of(type), data});
  chunks.push_back(
      {testing::type_of("IDAT"), testing::bytes_of(testing::zlib_compress(std::string(row.begin(), row.end())))});
  chunks.push_back(testing::iend_chunk());
  return testing::make_png(chunks);
}

// Pictures of more than 8 bits per sample and palette pictures keep their
// colours (and alpha) in 8 bits: a 16-bit sample v becomes v / 257
// rounded, a palette index its entry. Samples like 0x4040 map exactly.
TEST(Image, SixteenBitAndPalettePicturesKeepTheirColours) {
  struct Case {
    const char* what;
    Bytes file;
    int channels;
    Bytes pixels;
  } cases[] = {
      {"16-bit RGBA",
       png_of_row(3, 16, 6, {0,    0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0, 0xFF, 0xFF,  // opaque
                             0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0x80, 0x80,        // half transparent
                             0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x7F, 0x00, 0x00}),      // transparent, rounding
       4,
       {0x40, 0x80, 0xC0, 0xFF, 0x10, 0x20, 0x30, 0x80, 0xFF, 0xFE, 0x00, 0x00}},
      {"16-bit RGB", png_of_row(1, 16, 2, {0, 0x12, 0x12, 0xAB, 0xAB, 0x01, 0x01}), 3, {0x12, 0xAB, 0x01}},
      {"4-bit palette with transparency",
       png_of_row(3, 4, 3, {0, 0x01, 0x20}, {{"PLTE", {200, 10, 20, 30, 140, 250, 90, 60, 5}}, {"tRNS", {128, 255}}}),
       4,
       {200, 10, 20, 128, 30, 140, 250, 255, 90, 60, 5, 255}},
      // A gamma of 1.0 and a text chunk: the entries stay as stored.
      {"8-bit palette with gAMA",
       png_of_row(2, 8, 3, {0, 1, 0},
                  {{"gAMA", {0x00, 0x01, 0x86, 0xA0}},
                   {"tEXt", testing::bytes_of(std::string("k\0v", 3))},
                   {"PLTE", {1, 2, 3, 250, 128, 7}}}),
       3,
       {250, 128, 7, 1, 2, 3}},
      {"16-bit grey with a transparent value",
       png_of_row(2, 16, 0, {0, 0x80, 0x80, 0x20, 0x20}, {{"tRNS", {0x20, 0x20}}}),
       2,
       {0x80, 0xFF, 0x20, 0x00}},
  };
  for (const auto& c : cases) {
    auto img = decode(c.file);
    ASSERT_TRUE(img) << c.what << ": " << img.error();
    EXPECT_EQ(img->channels, c.channels) << c.what;
    EXPECT_EQ(img->pixels, c.pixels) << c.what;
    // The stored form (the fast PNG writer) holds the same pixels.
    auto stored = encode_png_fast(*img);
    ASSERT_TRUE(stored) << c.what;
    EXPECT_EQ(decode(*stored)->pixels, c.pixels) << c.what;
  }
}

TEST(Image, OverWhiteBlendsByAlphaAndDropsIt) {
  struct Case {
    int channels;
    Bytes in;
    Bytes out;
  } cases[] = {
      {4,
       {10, 20, 30, 0, 10, 20, 30, 255, 0, 0, 0, 128, 200, 100, 0, 51},
       {255, 255, 255, 10, 20, 30, 127, 127, 127, 244, 224, 204}},
      {2, {0, 0, 90, 255, 0, 128}, {255, 90, 127}},
      {3, {1, 2, 3}, {1, 2, 3}},
      {1, {7}, {7}},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<std::uint32_t>(c.in.size() / static_cast<std::size_t>(c.channels));
    const Image out = over_white(Image{n, 1, c.channels, c.in});
    EXPECT_EQ(out.channels, c.channels == 2 || c.channels == 4 ? c.channels - 1 : c.channels);
    EXPECT_EQ(out.width, n);
    EXPECT_EQ(out.pixels, c.out) << c.channels;
  }
}

}  // namespace
}  // namespace vennic::image
