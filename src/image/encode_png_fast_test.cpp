// The fast PNG writer round-trips every channel layout exactly.
#include <gtest/gtest.h>

#include "image/image.h"

namespace vennic::image {
namespace {

TEST(EncodePngFast, RoundTripsEveryChannelLayout) {
  for (int channels = 1; channels <= 4; ++channels) {
    // Unequal, odd sides make a swapped width and height or a wrong row stride show up.
    Image img{37, 19, channels, Bytes(37u * 19u * static_cast<std::size_t>(channels))};
    // 31 is odd, so the pattern repeats only after 256 samples and neighbouring samples differ.
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>((i * 31 + 7) % 256);
    auto png = encode_png_fast(img);
    ASSERT_TRUE(png) << png.error();
    auto back = decode(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, img.width);
    EXPECT_EQ(back->height, img.height);
    EXPECT_EQ(back->channels, channels);
    EXPECT_EQ(back->pixels, img.pixels) << channels;
  }
  // The encoder refuses a zero side or a channel count outside 1..4 before it creates a writer.
  EXPECT_FALSE(encode_png_fast(Image{}));
}

}  // namespace
}  // namespace vennic::image
