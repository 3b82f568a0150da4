#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/fixture_encoders.h"

namespace imaging {
namespace {

// libpng reports an error by calling the error function, which must not return; it
// jumps back to the setjmp in RunEncode, whose frame keeps nothing with a destructor,
// so the jump skips no cleanup; EncodePng releases the libpng objects afterwards.
struct Trap {
  char message[160];
};

[[noreturn]] void LeaveOnError(png_structp png, png_const_charp message) {
  Trap* trap = static_cast<Trap*>(png_get_error_ptr(png));
  std::snprintf(trap->message, sizeof trap->message, "%s", message);
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Grows with malloc/realloc: a std::string must not grow (and maybe throw) inside
// libpng's C frames.
struct Output {
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t size;
};

void WriteOutput(png_structp png, png_bytep data, png_size_t length) {
  Output* out = static_cast<Output*>(png_get_io_ptr(png));
  if (length > out->capacity - out->size) {
    const std::size_t grown = std::max(out->capacity * 2, out->size + length);
    void* bigger = std::realloc(out->buffer, grown);
    if (bigger == nullptr) png_error(png, "no memory for the encoded picture");
    out->buffer = static_cast<unsigned char*>(bigger);
    out->capacity = grown;
  }
  std::memcpy(out->buffer + out->size, data, length);
  out->size += length;
}

void FlushOutput(png_structp) {}

struct EncodeJob {
  png_structp png;
  png_infop info;
  Trap trap;
  Output output;
  const Raster* raster;
  bool done;
};

// Keeps no object with a destructor in its frame (see Trap).
void RunEncode(EncodeJob* job) {
  png_structp png = job->png;
  if (setjmp(png_jmpbuf(png))) {
    job->done = false;
    return;
  }
  const Raster& raster = *job->raster;
  const int colour = raster.components == 1   ? PNG_COLOR_TYPE_GRAY
                     : raster.components == 3 ? PNG_COLOR_TYPE_RGB
                                              : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_write_fn(png, &job->output, WriteOutput, FlushOutput);
  png_set_IHDR(png, job->info, static_cast<png_uint_32>(raster.width),
               static_cast<png_uint_32>(raster.height), 8, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, job->info);
  const std::size_t stride = std::size_t(raster.width) * raster.components;
  for (int y = 0; y < raster.height; ++y) {
    // libpng takes non-const rows but only reads them.
    png_write_row(png, const_cast<png_bytep>(&raster.pixels[y * stride]));
  }
  png_write_end(png, nullptr);
  job->done = true;
}

}  // namespace

base::Result<std::string> EncodePng(const Raster& raster) {
  if (!HoldsItsPixels(raster) || !raster.palette.empty() ||
      (raster.components != 1 && raster.components != 3 && raster.components != 4)) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "PNG needs a grey, RGB or RGBA raster");
  }
  EncodeJob job{};
  job.trap.message[0] = '\0';
  job.raster = &raster;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.trap, LeaveOnError,
                                    IgnoreWarning);
  if (job.png == nullptr) {
    return base::Fail(base::ErrorCode::kTooLarge, "no memory for the PNG encoder");
  }
  struct Release {
    EncodeJob& job;
    ~Release() {
      png_destroy_write_struct(&job.png, &job.info);
      std::free(job.output.buffer);
    }
  } release{job};
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    return base::Fail(base::ErrorCode::kTooLarge, "no memory for the PNG encoder");
  }
  RunEncode(&job);
  if (!job.done) {
    return base::Fail(base::ErrorCode::kDecode,
                      std::string("libpng: ") + job.trap.message);
  }
  return std::string(reinterpret_cast<const char*>(job.output.buffer), job.output.size);
}

}  // namespace imaging
