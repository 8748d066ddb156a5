// Pictures: format sniffing, decoding of PNG, JPEG and WebP, thumbnail
// scaling and JPEG / PNG encoding.
//
// Input bytes come from users and card files and are treated as hostile:
// the declared size is read from the header first and a picture of more
// than kMaxPixels is refused before any pixel buffer is allocated (a file
// of a few hundred bytes can declare gigapixels). The format is decided by
// the content, never by a file name or a MIME type.
//
// Pixels are 8 bits per sample, rows top to bottom without padding, with
// 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) channels. A decoded
// picture keeps the channel layout of its source as far as 8-bit samples
// allow (palette PNGs expand to RGB or RGBA, 16-bit samples drop to 8).
//
// Error texts are the codec's own (English) reasons; callers wrap them in
// their user-facing texts.
//
// Thread-safety: pure functions over buffers; no I/O, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vennic::image {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Pictures above this many pixels are refused unread.
inline constexpr std::uint64_t kMaxPixels = 100'000'000;

enum class Format { kPng, kJpeg, kWebp };

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;  // 1..4, see above
  Bytes pixels;      // width * height * channels bytes
};

// The format by the file's magic bytes; nothing for anything else.
[[nodiscard]] std::optional<Format> sniff(ByteView bytes);

// The declared size, read from the header only.
[[nodiscard]] std::expected<Size, std::string> read_size(ByteView bytes);

// The whole picture (the first frame of an animated WebP). Refuses
// unknown formats, broken data and pictures over kMaxPixels.
[[nodiscard]] std::expected<Image, std::string> decode(ByteView bytes);

// The largest size inside max_width x max_height with the source's aspect
// ratio: factor = min(max_width / width, max_height / height), each side
// rounded to nearest and at least 1. The factor may exceed 1 (enlarging).
[[nodiscard]] Size fit_within(Size source, Size box);

// Area-averaging resample to `target`: each target pixel is the mean of
// the source area it covers, partly covered source pixels weighted by
// their share. Works for shrinking and enlarging; channels are kept.
// A zero-sized source or target gives an empty image.
[[nodiscard]] Image resample(const Image& source, Size target);

// The picture composited over an opaque white background: grey + alpha
// becomes grey, RGBA becomes RGB, each sample c with alpha a turning into
// (c * a + 255 * (255 - a)) / 255, rounded. Pictures without alpha come
// back unchanged. Works in place on the moved-in buffer.
[[nodiscard]] Image over_white(Image image);

// Baseline JPEG from the colour (or grey) samples; alpha is dropped, not
// blended. `quality` is 1..100.
[[nodiscard]] std::expected<Bytes, std::string> encode_jpeg(const Image& image, int quality);

// PNG with the image's own channel layout.
[[nodiscard]] std::expected<Bytes, std::string> encode_png(const Image& image);
// The same picture with the fastest compression (zlib level 1, the Sub
// filter): larger files, several times quicker; for pictures written while
// other commands wait.
[[nodiscard]] std::expected<Bytes, std::string> encode_png_fast(const Image& image);

}  // namespace vennic::image
