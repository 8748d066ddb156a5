#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "models/handle.h"
#include "models/try.h"

namespace vennic::image {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool starts_with(ByteView b, std::size_t offset, const char* text) {
  const std::size_t n = std::strlen(text);
  return b.size() >= offset + n && std::memcmp(b.data() + offset, text, n) == 0;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::expected<void, std::string> check_budget(Size s) {
  if (s.width == 0 || s.height == 0) return std::unexpected(std::string("image has no pixels"));
  const std::uint64_t pixels = std::uint64_t{s.width} * s.height;
  if (pixels > kMaxPixels)
    return std::unexpected(
        fmt::format("image too large: {} x {} pixels exceeds the limit of {}", s.width, s.height, kMaxPixels));
  return {};
}

using TjHandle = models::Owned<void, tjDestroy>;  // tjhandle is void*

std::string tj_error(tjhandle h) { return tjGetErrorStr2(h); }

std::expected<Size, std::string> png_size(ByteView b) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (b.size() < 24 || !starts_with(b, 12, "IHDR")) return std::unexpected(std::string("PNG has no IHDR header"));
  return Size{be32(b.data() + 16), be32(b.data() + 20)};
}

std::expected<Size, std::string> jpeg_size(ByteView b) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return std::unexpected(std::string("cannot start the JPEG decoder"));
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), b.data(), static_cast<unsigned long>(b.size()), &w, &h, &subsamp, &colorspace) != 0)
    return std::unexpected(tj_error(tj.get()));
  if (w <= 0 || h <= 0) return std::unexpected(std::string("JPEG has no pixels"));
  return Size{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::expected<Size, std::string> webp_size(ByteView b) {
  int w = 0, h = 0;
  if (!WebPGetInfo(b.data(), b.size(), &w, &h)) return std::unexpected(std::string("WebP header is not readable"));
  return Size{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// PNG reading goes through libpng's own reader, not its simplified one:
// that one takes 16-bit samples for linear light and converts them (and
// any file with a gAMA chunk) to sRGB, which changes the colours. Here
// samples are kept as stored: palettes and low bit depths expand to 8
// bits, a tRNS chunk becomes alpha, 16-bit samples are scaled to 8 bits
// (v / 257, rounded), and no gamma is applied.
//
// libpng reports errors by longjmp, so each step that calls it is a
// function whose frame holds nothing but plain values after its setjmp.

[[noreturn]] void png_read_failed(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = message != nullptr ? message : "PNG read error";
  png_longjmp(png, 1);
}

void png_read_warning(png_structp, png_const_charp) {}

struct PngSource {
  ByteView bytes;
  std::size_t at = 0;
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > src->bytes.size() - src->at) png_error(png, "PNG data ends early");
  std::memcpy(out, src->bytes.data() + src->at, length);
  src->at += length;
}

struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  int passes = 1;
};

// Reads the chunks up to the pixels and sets the transforms; false when
// libpng failed.
bool read_png_layout(png_structp png, png_infop info, PngLayout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Ancillary chunks but tRNS are passed over unread: text chunks hold
  // card data of megabytes, and gamma or colour profiles are not applied.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  layout.width = png_get_image_width(png, info);
  layout.height = png_get_image_height(png, info);
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  layout.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout.channels = png_get_channels(png, info);
  return true;
}

bool read_png_rows(png_structp png, std::uint8_t* pixels, std::size_t stride, const PngLayout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < layout.passes; ++pass)
    for (std::uint32_t y = 0; y < layout.height; ++y) png_read_row(png, pixels + y * stride, nullptr);
  return true;
}

std::expected<Image, std::string> decode_png(ByteView b) {
  std::string why;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, png_read_failed, png_read_warning);
  if (png == nullptr) return std::unexpected(std::string("cannot start the PNG decoder"));
  png_infop info = png_create_info_struct(png);
  const auto fail = [&](std::string text) {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return std::unexpected(std::move(text));
  };
  if (info == nullptr) return fail("cannot start the PNG decoder");
  PngSource source{b, 0};
  png_set_read_fn(png, &source, read_png_bytes);
  PngLayout layout;
  if (!read_png_layout(png, info, layout)) return fail(why);
  if (auto r = check_budget({layout.width, layout.height}); !r) return fail(r.error());
  if (layout.channels < 1 || layout.channels > 4 ||
      png_get_rowbytes(png, info) != layout.width * std::size_t(layout.channels))
    return fail("unsupported PNG layout");
  Image out;
  out.width = layout.width;
  out.height = layout.height;
  out.channels = layout.channels;
  const std::size_t stride = std::size_t{layout.width} * static_cast<std::size_t>(layout.channels);
  out.pixels.resize(stride * layout.height);
  if (!read_png_rows(png, out.pixels.data(), stride, layout)) return fail(why);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

std::expected<Image, std::string> decode_jpeg(ByteView b) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return std::unexpected(std::string("cannot start the JPEG decoder"));
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), b.data(), static_cast<unsigned long>(b.size()), &w, &h, &subsamp, &colorspace) != 0)
    return std::unexpected(tj_error(tj.get()));
  const Size size{static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
  VTRY_VOID(check_budget(size));

  const bool grey = colorspace == TJCS_GRAY;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int pixel_format = grey ? TJPF_GRAY : (cmyk ? TJPF_CMYK : TJPF_RGB);
  const int decoded_channels = tjPixelSize[pixel_format];
  Bytes decoded(std::size_t{size.width} * size.height * static_cast<std::size_t>(decoded_channels));
  // LIMITSCANS stops progressive files with an absurd number of scans,
  // which otherwise take minutes of CPU for a small file.
  if (tjDecompress2(tj.get(), b.data(), static_cast<unsigned long>(b.size()), decoded.data(), w, 0, h, pixel_format,
                    TJFLAG_LIMITSCANS) != 0) {
    // A warning (a truncated or slightly damaged file) still leaves a
    // picture, as browsers show it; only errors refuse.
    if (tjGetErrorCode(tj.get()) != TJERR_WARNING) return std::unexpected(tj_error(tj.get()));
  }
  Image out{size.width, size.height, grey ? 1 : 3, {}};
  if (!cmyk) {
    out.pixels = std::move(decoded);
    return out;
  }
  // CMYK JPEGs (Adobe writes them inverted) have no RGB output in the
  // codec; this plain conversion matches what viewers show closely enough
  // for a picture.
  out.pixels.resize(std::size_t{size.width} * size.height * 3);
  for (std::size_t i = 0, n = std::size_t{size.width} * size.height; i < n; ++i) {
    const unsigned k = decoded[i * 4 + 3];
    for (int c = 0; c < 3; ++c) out.pixels[i * 3 + c] = static_cast<std::uint8_t>(decoded[i * 4 + c] * k / 255);
  }
  return out;
}

std::expected<Image, std::string> decode_webp(ByteView b) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(b.data(), b.size(), &features) != VP8_STATUS_OK)
    return std::unexpected(std::string("WebP header is not readable"));
  const Size size{static_cast<std::uint32_t>(std::max(features.width, 0)),
                  static_cast<std::uint32_t>(std::max(features.height, 0))};
  VTRY_VOID(check_budget(size));

  if (features.has_animation) {
    WebPData data{b.data(), b.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return std::unexpected(std::string("cannot start the WebP decoder"));
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    models::Owned<WebPAnimDecoder, WebPAnimDecoderDelete> dec(WebPAnimDecoderNew(&data, &options));
    if (!dec) return std::unexpected(std::string("animated WebP is not readable"));
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return std::unexpected(std::string("animated WebP is not readable"));
    VTRY_VOID(check_budget(Size{info.canvas_width, info.canvas_height}));
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || frame == nullptr)
      return std::unexpected(std::string("animated WebP has no readable frame"));
    Image out{info.canvas_width, info.canvas_height, 4, {}};
    out.pixels.assign(frame, frame + std::size_t{info.canvas_width} * info.canvas_height * 4);
    return out;
  }

  Image out{size.width, size.height, features.has_alpha ? 4 : 3, {}};
  const std::size_t stride = std::size_t{size.width} * static_cast<std::size_t>(out.channels);
  out.pixels.resize(stride * size.height);
  const std::uint8_t* ok =
      features.has_alpha
          ? WebPDecodeRGBAInto(b.data(), b.size(), out.pixels.data(), out.pixels.size(), static_cast<int>(stride))
          : WebPDecodeRGBInto(b.data(), b.size(), out.pixels.data(), out.pixels.size(), static_cast<int>(stride));
  if (ok == nullptr) return std::unexpected(std::string("WebP data is not readable"));
  return out;
}

// For one axis: which source samples make up each target sample, with
// weights that sum to one. Flat arrays: target i uses taps
// [first[i], first[i + 1]).
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> source;
  std::vector<float> weight;
};

Taps area_taps(std::uint32_t source_len, std::uint32_t target_len) {
  Taps taps;
  taps.first.reserve(target_len + 1);
  const double scale = static_cast<double>(source_len) / target_len;
  for (std::uint32_t i = 0; i < target_len; ++i) {
    taps.first.push_back(static_cast<std::uint32_t>(taps.source.size()));
    const double begin = i * scale;
    const double end = std::min<double>((i + 1) * scale, source_len);
    const auto lo = static_cast<std::uint32_t>(std::floor(begin));
    for (std::uint32_t s = lo; s < source_len && s < end; ++s) {
      const double overlap = std::min<double>(end, s + 1.0) - std::max<double>(begin, s);
      if (overlap > 1e-9) {
        taps.source.push_back(s);
        taps.weight.push_back(static_cast<float>(overlap / (end - begin)));
      }
    }
    if (taps.source.size() == taps.first.back()) {
      taps.source.push_back(std::min(lo, source_len - 1));
      taps.weight.push_back(1.0f);
    }
  }
  taps.first.push_back(static_cast<std::uint32_t>(taps.source.size()));
  return taps;
}

// The resample with the channel count known at compile time, so the inner
// loops over channels unroll. Per target row: the vertical taps are summed
// into one float row of source width (a streaming loop the compiler
// vectorises), then the horizontal taps turn that row into the target row.
// Only one float row is held, whatever the picture's size.
template <int CH>
void resample_into(const Image& source, Image& out) {
  const auto x_taps = area_taps(source.width, out.width);
  const auto y_taps = area_taps(source.height, out.height);
  const std::size_t src_row_len = std::size_t{source.width} * CH;
  const std::size_t out_row_len = std::size_t{out.width} * CH;
  out.pixels.resize(std::size_t{out.height} * out_row_len);
  std::vector<float> column_sums(src_row_len);

  for (std::uint32_t y = 0; y < out.height; ++y) {
    float* __restrict acc = column_sums.data();
    std::fill(column_sums.begin(), column_sums.end(), 0.0f);
    for (std::uint32_t t = y_taps.first[y]; t < y_taps.first[y + 1]; ++t) {
      const std::uint8_t* __restrict row = source.pixels.data() + std::size_t{y_taps.source[t]} * src_row_len;
      const float w = y_taps.weight[t];
      for (std::size_t i = 0; i < src_row_len; ++i) acc[i] += w * static_cast<float>(row[i]);
    }
    std::uint8_t* dst = out.pixels.data() + std::size_t{y} * out_row_len;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      float sum[CH] = {};
      for (std::uint32_t t = x_taps.first[x]; t < x_taps.first[x + 1]; ++t) {
        const float* p = acc + std::size_t{x_taps.source[t]} * CH;
        const float w = x_taps.weight[t];
        for (int c = 0; c < CH; ++c) sum[c] += w * p[c];
      }
      for (int c = 0; c < CH; ++c) {
        // Round half up. The weights sum to one, so a sum lies in 0..255
        // up to float error; the upper bound guards that error.
        dst[std::size_t{x} * CH + c] = static_cast<std::uint8_t>(std::min(sum[c] + 0.5f, 255.0f));
      }
    }
  }
}

}  // namespace

std::optional<Format> sniff(ByteView b) {
  if (b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0) return Format::kPng;
  if (b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return Format::kJpeg;
  if (starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP")) return Format::kWebp;
  return std::nullopt;
}

std::expected<Size, std::string> read_size(ByteView bytes) {
  const auto format = sniff(bytes);
  if (!format) return std::unexpected(std::string("unknown image format"));
  switch (*format) {
    case Format::kPng: return png_size(bytes);
    case Format::kJpeg: return jpeg_size(bytes);
    case Format::kWebp: return webp_size(bytes);
  }
  return std::unexpected(std::string("unknown image format"));
}

std::expected<Image, std::string> decode(ByteView bytes) {
  const auto format = sniff(bytes);
  if (!format) return std::unexpected(std::string("unknown image format"));
  // The header's size decides before any decoder allocates.
  VTRY(size, read_size(bytes));
  VTRY_VOID(check_budget(size));
  switch (*format) {
    case Format::kPng: return decode_png(bytes);
    case Format::kJpeg: return decode_jpeg(bytes);
    case Format::kWebp: return decode_webp(bytes);
  }
  return std::unexpected(std::string("unknown image format"));
}

Size fit_within(Size source, Size box) {
  if (source.width == 0 || source.height == 0) return {0, 0};
  const double factor =
      std::min(static_cast<double>(box.width) / source.width, static_cast<double>(box.height) / source.height);
  const auto side = [factor](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::max(1.0, std::round(v * factor)));
  };
  return {side(source.width), side(source.height)};
}

Image resample(const Image& source, Size target) {
  Image out{target.width, target.height, source.channels, {}};
  if (source.width == 0 || source.height == 0 || target.width == 0 || target.height == 0 || source.channels < 1 ||
      source.channels > 4) {
    out.width = out.height = 0;
    return out;
  }
  switch (source.channels) {
    case 1: resample_into<1>(source, out); break;
    case 2: resample_into<2>(source, out); break;
    case 3: resample_into<3>(source, out); break;
    case 4: resample_into<4>(source, out); break;
  }
  return out;
}

Image over_white(Image image) {
  if (image.channels != 2 && image.channels != 4) return image;
  const int colour = image.channels - 1;
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.pixels.size() < pixels * static_cast<std::size_t>(image.channels)) return image;
  // Writing never overtakes reading (the output pixel is shorter), so the
  // samples are packed into the front of the same buffer.
  std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = p + i * static_cast<std::size_t>(image.channels);
    std::uint8_t* out = p + i * static_cast<std::size_t>(colour);
    const unsigned a = in[colour];
    const unsigned white = 255u * (255u - a) + 127u;
    for (int c = 0; c < colour; ++c) out[c] = static_cast<std::uint8_t>((in[c] * a + white) / 255u);
  }
  image.pixels.resize(pixels * static_cast<std::size_t>(colour));
  image.channels = colour;
  return image;
}

std::expected<Bytes, std::string> encode_jpeg(const Image& image, int quality) {
  if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4)
    return std::unexpected(std::string("nothing to encode"));
  const std::uint8_t* pixels = image.pixels.data();
  Bytes grey;
  int pixel_format = TJPF_RGB;
  int subsamp = TJSAMP_420;
  switch (image.channels) {
    case 1:
      pixel_format = TJPF_GRAY;
      subsamp = TJSAMP_GRAY;
      break;
    case 2: {
      // No grey + alpha layout in the codec: keep the grey samples.
      grey.resize(std::size_t{image.width} * image.height);
      for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = image.pixels[i * 2];
      pixels = grey.data();
      pixel_format = TJPF_GRAY;
      subsamp = TJSAMP_GRAY;
      break;
    }
    case 3: pixel_format = TJPF_RGB; break;
    case 4: pixel_format = TJPF_RGBX; break;  // the fourth byte is ignored
  }
  TjHandle tj(tjInitCompress());
  if (!tj) return std::unexpected(std::string("cannot start the JPEG encoder"));
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  if (tjCompress2(tj.get(), pixels, static_cast<int>(image.width), 0, static_cast<int>(image.height), pixel_format,
                  &jpeg, &jpeg_size, subsamp, quality, 0) != 0) {
    std::string why = tj_error(tj.get());
    tjFree(jpeg);
    return std::unexpected(why);
  }
  Bytes out(jpeg, jpeg + jpeg_size);
  tjFree(jpeg);
  return out;
}

namespace {

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush_png(png_structp) {}

[[noreturn]] void png_write_failed(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = message != nullptr ? message : "PNG write error";
  png_longjmp(png, 1);
}

void png_write_warning(png_structp, png_const_charp) {}

}  // namespace

std::expected<Bytes, std::string> encode_png_fast(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4)
    return std::unexpected(std::string("nothing to encode"));
  std::string why;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, png_write_failed, png_write_warning);
  if (png == nullptr) return std::unexpected(std::string("cannot create the PNG writer"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("cannot create the PNG writer"));
  }
  // Everything the jump can skip lives outside this frame's locals that
  // need destructors, so longjmp leaves nothing half-built.
  auto out = std::make_unique<Bytes>();
  out->reserve(static_cast<std::size_t>(image.width) * image.height * image.channels / 2);
  constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                  PNG_COLOR_TYPE_RGB_ALPHA};
  const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(why);
  }
  png_set_write_fn(png, out.get(), append_png_bytes, flush_png);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, image.width, image.height, 8, kColourTypes[image.channels - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(*out);
}

std::expected<Bytes, std::string> encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.channels < 1 || image.channels > 4)
    return std::unexpected(std::string("nothing to encode"));
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = image.width;
  img.height = image.height;
  constexpr png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
  img.format = kFormats[image.channels - 1];
  // A size query compresses the whole picture once more; for pictures of
  // ordinary size one pass into a buffer of the worst-case size is written
  // instead (same bytes, half the time).
  constexpr png_alloc_size_t kOnePassLimit = 64u * 1024u * 1024u;
  if (const png_alloc_size_t bound = PNG_IMAGE_PNG_SIZE_MAX(img); bound > 0 && bound <= kOnePassLimit) {
    Bytes out(bound);
    png_alloc_size_t written = bound;
    if (png_image_write_to_memory(&img, out.data(), &written, 0, image.pixels.data(), 0, nullptr)) {
      png_image_free(&img);
      out.resize(written);
      return out;
    }
    png_image_free(&img);
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = image.width;
    img.height = image.height;
    img.format = kFormats[image.channels - 1];
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return std::unexpected(why);
  }
  Bytes out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return std::unexpected(why);
  }
  png_image_free(&img);
  out.resize(size);
  return out;
}

}  // namespace vennic::image
