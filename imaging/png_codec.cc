#include "imaging/png_codec.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace imaging {
namespace {

// libpng reports an error by calling our error function, which must not return; it
// jumps back to the setjmp in the one function that runs the decode or encode. Those
// functions keep nothing with a destructor in their frames, so the jump skips no
// cleanup; their callers release the libpng objects afterwards.
struct Trap {
  char message[160];
};

[[noreturn]] void LeaveOnError(png_structp png, png_const_charp message) {
  Trap* trap = static_cast<Trap*>(png_get_error_ptr(png));
  std::snprintf(trap->message, sizeof trap->message, "%s", message);
  png_longjmp(png, 1);
}

// Nothing here may print; a warning (a bad ancillary chunk) does not stop a decode.
void IgnoreWarning(png_structp, png_const_charp) {}

struct Input {
  const unsigned char* data;
  std::size_t size;
  std::size_t at;
  bool ran_out;  // the data ended before the picture did
};

void ReadInput(png_structp png, png_bytep out, png_size_t length) {
  Input* input = static_cast<Input*>(png_get_io_ptr(png));
  if (length > input->size - input->at) {
    input->ran_out = true;
    png_error(png, "the data ends before the picture does");
  }
  std::memcpy(out, input->data + input->at, length);
  input->at += length;
}

enum class DecodeStop { kDone, kLibpng, kTooLarge };

struct DecodeJob {
  png_structp png;
  png_infop info;
  Trap trap;
  Input input;
  std::uint64_t max_pixels;
  bool header_only;
  PictureHeader* header;
  Raster* raster;
  DecodeStop stop;
};

// Keeps no object with a destructor in its frame (see Trap). A bad_alloc from the
// raster may leave it; the caller's guard releases the libpng objects then too.
void RunDecode(DecodeJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  if (setjmp(png_jmpbuf(png))) {
    job->stop = DecodeStop::kLibpng;
    return;
  }
  png_set_read_fn(png, &job->input, ReadInput);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (std::uint64_t{width} * height > job->max_pixels) {
    job->stop = DecodeStop::kTooLarge;
    return;
  }
  if (job->header_only) {
    job->header->width = static_cast<int>(width);
    job->header->height = static_cast<int>(height);
    // The RGBA raster, and libpng's previous and current rows at up to 8 bytes a
    // pixel (16-bit RGBA) before its transformations.
    job->header->decode_bytes =
        std::uint64_t{width} * height * 4 + std::uint64_t{width} * 16 + (1u << 20);
    job->stop = DecodeStop::kDone;
    return;
  }
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
    png_error(png, "unexpected row size after expanding to RGBA");
  }

  Raster* raster = job->raster;
  raster->width = static_cast<int>(width);
  raster->height = static_cast<int>(height);
  raster->components = 4;
  const std::size_t stride = std::size_t{width} * 4;
  raster->pixels.resize(stride * height);
  // An interlaced picture arrives in seven passes, each completing the same rows, so
  // every pass is handed the rows of the one raster.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, &raster->pixels[y * stride], nullptr);
    }
  }
  job->stop = DecodeStop::kDone;
}

class ReadReleaser {
 public:
  explicit ReadReleaser(DecodeJob& job) : job_(job) {}
  ~ReadReleaser() { png_destroy_read_struct(&job_.png, &job_.info, nullptr); }
  ReadReleaser(const ReadReleaser&) = delete;
  ReadReleaser& operator=(const ReadReleaser&) = delete;

 private:
  DecodeJob& job_;
};

base::Result<void> Decode(std::string_view bytes, std::uint64_t max_pixels,
                          PictureHeader* header, Raster* raster) {
  if (bytes.size() < 8 ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    return base::Fail(base::ErrorCode::kDecode, "not a PNG: no PNG signature",
                      base::Cause::kBrokenPicture);
  }
  DecodeJob job{};
  job.trap.message[0] = '\0';
  job.input = {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0,
               false};
  job.max_pixels = max_pixels;
  job.header_only = raster == nullptr;
  job.header = header;
  job.raster = raster;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.trap, LeaveOnError,
                                   IgnoreWarning);
  if (job.png == nullptr) {
    return base::Fail(base::ErrorCode::kTooLarge, "no memory for the PNG decoder",
                      base::Cause::kOutOfMemory);
  }
  ReadReleaser release(job);
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    return base::Fail(base::ErrorCode::kTooLarge, "no memory for the PNG decoder",
                      base::Cause::kOutOfMemory);
  }
  RunDecode(&job);
  switch (job.stop) {
    case DecodeStop::kDone:
      return {};
    case DecodeStop::kTooLarge:
      return base::Fail(base::ErrorCode::kTooLarge,
                        "the PNG declares more pixels than the bound allows",
                        base::Cause::kTooLarge);
    case DecodeStop::kLibpng:
      break;
  }
  return base::Fail(
      base::ErrorCode::kDecode, std::string("not a readable PNG: ") + job.trap.message,
      job.input.ran_out ? base::Cause::kCutShort : base::Cause::kBrokenPicture);
}

}  // namespace

base::Result<PictureHeader> ReadPngHeader(std::string_view bytes,
                                          std::uint64_t max_pixels) {
  PictureHeader header;
  if (base::Result<void> read = Decode(bytes, max_pixels, &header, nullptr); !read) {
    return std::unexpected(read.error());
  }
  return header;
}

base::Result<Raster> DecodePng(std::string_view bytes, std::uint64_t max_pixels) {
  Raster raster;
  if (base::Result<void> decoded = Decode(bytes, max_pixels, nullptr, &raster);
      !decoded) {
    return std::unexpected(decoded.error());
  }
  return raster;
}

}  // namespace imaging
