#include "imaging/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// clang-format off: jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <cstdio>
// clang-format on

namespace imaging {
namespace {

// libjpeg reports an error by calling error_exit, which must not return. We jump back
// into the one function that called setjmp; that function keeps nothing with a
// destructor in its frame, so the jump skips no cleanup, and its caller releases the
// libjpeg object afterwards.
struct ErrorTrap {
  jpeg_error_mgr manager;  // first member: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void LeaveOnError(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings (a file cut short, junk between markers) must not stop a decode, and
// nothing here may print.
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

jpeg_error_mgr* InstallTrap(ErrorTrap& trap) {
  jpeg_std_error(&trap.manager);
  trap.manager.error_exit = LeaveOnError;
  trap.manager.emit_message = IgnoreMessage;
  trap.manager.output_message = IgnoreOutput;
  trap.message[0] = '\0';
  return &trap.manager;
}

// Rows handed to libjpeg per call; more than any sampling factor needs.
constexpr int kRowsPerCall = 16;
// One 8 x 8 block of coefficients, as libjpeg keeps it for a multi-scan picture.
constexpr std::uint64_t kBytesPerBlock = sizeof(JBLOCK);
static_assert(sizeof(JCOEF) == sizeof(std::int16_t) && DCTSIZE2 == 64);

enum class DecodeStop { kDone, kLibjpeg, kTooLarge, kTruncated, kScans, kUnkept };
enum class DecodeMode { kHeader, kPixels, kCoefficients };

// cinfo first: libjpeg's callbacks get a pointer to it and find the job from there.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorTrap trap;
  jpeg_progress_mgr progress;
  const unsigned char* data;
  unsigned long size;
  int palette_colors;
  std::uint64_t max_pixels;
  int max_scans;  // lowered from the options' for a large picture
  std::uint64_t max_scan_pixels;
  bool fail_when_truncated;
  DecodeMode mode;
  PictureHeader* header;
  Raster* raster;
  jvirt_barray_ptr* arrays;  // what jpeg_read_coefficients gave
  std::vector<JpegCoefficients::Plane>* planes;
  const char* unkept;  // why the coefficients cannot be kept
  DecodeStop stop;
};

DecodeJob* JobOf(j_common_ptr cinfo) { return reinterpret_cast<DecodeJob*>(cinfo); }

[[noreturn]] void Stop(DecodeJob* job, DecodeStop why) {
  job->stop = why;
  std::longjmp(job->trap.jump, 1);
}

// Data that ends early shows as one of two warnings, after which libjpeg fills the
// rest mid-grey: the source manager's end of the file (it then feeds a fake
// end-of-image marker), or a scan whose entropy data stops at the next marker before
// its blocks are done (a file cut and patched, or one of a few hundred bytes
// declaring 10000 x 10000 pixels).
void NoteWarning(j_common_ptr cinfo, int level) {
  DecodeJob* job = JobOf(cinfo);
  const int code = cinfo->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) &&
      job->fail_when_truncated) {
    Stop(job, DecodeStop::kTruncated);
  }
}

// libjpeg calls this between chunks of input, at least once per scan.
void CountScans(j_common_ptr cinfo) {
  DecodeJob* job = JobOf(cinfo);
  if (job->cinfo.input_scan_number > job->max_scans) Stop(job, DecodeStop::kScans);
}

// The scans in a JPEG file, counted up to one past `limit` by walking its marker
// segments and the entropy-coded data behind each SOS as libjpeg reads them: bytes
// between segments are passed over up to the next marker, a segment's contents (an
// Exif thumbnail with scans of its own, say) are stepped over by its length, and EOI
// ends the count.
int ScansInFile(const unsigned char* data, std::size_t size, int limit) {
  int scans = 0;
  std::size_t at = 2;  // behind SOI
  while (at + 1 < size) {
    if (data[at] != 0xFF || data[at + 1] == 0xFF) {
      ++at;
      continue;
    }
    const unsigned char marker = data[at + 1];
    at += 2;
    if (marker == 0xD9) break;
    // Markers without a segment: TEM, RSTn, SOI, and 0x00, which only stuffs a 0xFF.
    if (marker == 0x01 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (at + 2 > size) break;
    const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
    if (length < 2) break;
    at += length;
    if (marker != 0xDA) continue;
    if (++scans > limit) break;
    // The scan's data ends at the first marker that is neither a stuffed 0xFF00
    // nor a restart marker.
    while (at + 1 < size) {
      const void* found = std::memchr(data + at, 0xFF, size - at);
      if (found == nullptr) return scans;
      at = std::size_t(static_cast<const unsigned char*>(found) - data);
      if (at + 1 >= size) return scans;
      const unsigned char next = data[at + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        at += 2;
      } else if (next == 0xFF) {
        ++at;
      } else {
        break;
      }
    }
  }
  return scans;
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
  return (value + step - 1) / step * step;
}

// libjpeg's buffer of every coefficient of the picture, as the decoder allocates it.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct* cinfo) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    bytes += RoundUp(component.width_in_blocks, component.h_samp_factor) *
             RoundUp(component.height_in_blocks, component.v_samp_factor) *
             kBytesPerBlock;
  }
  return bytes;
}

// What the decode will hold: the raster, libjpeg's coefficient buffer for a picture
// of several scans, and its row buffers (upsampling, colour conversion, the
// quantiser's tables), which stay within a few megabytes plus some rows.
std::uint64_t DecodeBytes(const jpeg_decompress_struct* cinfo, int out_components) {
  const std::uint64_t width = cinfo->image_width, height = cinfo->image_height;
  std::uint64_t bytes = width * height * out_components;
  if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(cinfo))) {
    bytes += CoefficientBytes(cinfo);
  }
  return bytes + width * 64 * cinfo->num_components + (4u << 20);
}

// Why WriteJpegCoefficients could not keep the coefficients of the picture whose
// header `cinfo` holds; null when it can.
const char* Unkept(const jpeg_decompress_struct* cinfo) {
  if (cinfo->arith_code) return "arithmetic coding";
  if (cinfo->data_precision != 8) return "samples of more than 8 bits";
  if (cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->num_components == 1) {
    return nullptr;
  }
  if (cinfo->jpeg_color_space != JCS_YCbCr || cinfo->num_components != 3) {
    return "a colour space other than YCbCr and grey";
  }
  const jpeg_component_info* c = cinfo->comp_info;
  for (int i = 1; i < 3; ++i) {
    if (c[i].h_samp_factor != 1 || c[i].v_samp_factor != 1) return "subsampled chroma";
  }
  if (c[0].h_samp_factor > 2 || c[0].v_samp_factor > 2) return "luma sampled past 2";
  return nullptr;
}

// The planes of the coefficients jpeg_read_coefficients has read, their rows found
// once: the whole buffer is in memory (libjpeg is built without a backing store).
void CollectPlanes(DecodeJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  const bool grey = cinfo->num_components == 1;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    JpegCoefficients::Plane& plane = job->planes->emplace_back();
    plane.h_samp = grey ? 1 : component.h_samp_factor;
    plane.v_samp = grey ? 1 : component.v_samp_factor;
    plane.width_in_blocks = static_cast<int>(component.width_in_blocks);
    plane.height_in_blocks = static_cast<int>(component.height_in_blocks);
    for (int k = 0; k < 64; ++k) plane.quant[k] = component.quant_table->quantval[k];
    const JDIMENSION rows =
        JDIMENSION(RoundUp(component.height_in_blocks, component.v_samp_factor));
    plane.rows.resize(rows);
    for (JDIMENSION r = 0; r < rows; ++r) {
      plane.rows[r] = (*cinfo->mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(cinfo), job->arrays[c], r, 1, TRUE)[0][0];
    }
  }
}

// A CMYK raster as RGB, in place, without a colour profile: each ink takes its share
// of the light the black leaves. Adobe's programs, which write nearly every CMYK JPEG
// and mark it with their APP14 segment, store the inks inverted (0: full ink).
void ToRgb(Raster* raster, bool inverted) {
  const std::size_t pixels = std::size_t(raster->width) * raster->height;
  unsigned char* p = raster->pixels.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    unsigned c = p[4 * i], m = p[4 * i + 1], y = p[4 * i + 2], k = p[4 * i + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Forward only: pixel i's three bytes never reach beyond its four.
    p[3 * i] = static_cast<unsigned char>((c * k + 127) / 255);
    p[3 * i + 1] = static_cast<unsigned char>((m * k + 127) / 255);
    p[3 * i + 2] = static_cast<unsigned char>((y * k + 127) / 255);
  }
  raster->pixels.resize(pixels * 3);
  raster->components = 3;
}

// Keeps no object with a destructor in its frame (see ErrorTrap). A bad_alloc from
// the raster may leave it; the caller's guard releases the libjpeg object then too.
void RunDecode(DecodeJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  if (setjmp(job->trap.jump)) {
    if (job->stop == DecodeStop::kDone) job->stop = DecodeStop::kLibjpeg;
    return;
  }
  jpeg_create_decompress(cinfo);
  job->trap.manager.emit_message = NoteWarning;
  job->progress.progress_monitor = CountScans;
  cinfo->progress = &job->progress;
  jpeg_mem_src(cinfo, job->data, job->size);
  jpeg_read_header(cinfo, TRUE);
  // libjpeg turns YCCK into CMYK; the rows are made RGB here, once decoded.
  const bool cmyk =
      cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  const std::uint64_t pixels = std::uint64_t{cinfo->image_width} * cinfo->image_height;
  if (pixels > job->max_pixels) {
    job->stop = DecodeStop::kTooLarge;
    return;
  }
  // A large picture's scans cost as much each as a small picture's hundreds: a flat
  // picture of 100 million pixels repeating its last scan is a few hundred kilobytes.
  if (pixels > 0 && job->max_scan_pixels / pixels < std::uint64_t(job->max_scans))
    job->max_scans = int(std::max<std::uint64_t>(1, job->max_scan_pixels / pixels));
  // Each scan walks the whole picture, so one past the bound is found by a pass over
  // the file's bytes, in the header stage, rather than after decoding hundreds of
  // scans. The progress monitor still stops a decode that meets more.
  if (jpeg_has_multiple_scans(cinfo) &&
      ScansInFile(job->data, job->size, job->max_scans) > job->max_scans) {
    job->stop = DecodeStop::kScans;
    return;
  }
  const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  if (job->mode == DecodeMode::kHeader) {
    job->header->width = static_cast<int>(cinfo->image_width);
    job->header->height = static_cast<int>(cinfo->image_height);
    job->header->decode_bytes = DecodeBytes(cinfo, grey ? 1 : cmyk ? 4 : 3);
    job->header->coefficient_bytes = CoefficientBytes(cinfo) + (1u << 20);
    job->stop = DecodeStop::kDone;
    return;
  }
  if (job->mode == DecodeMode::kCoefficients) {
    if ((job->unkept = Unkept(cinfo)) != nullptr) {
      job->stop = DecodeStop::kUnkept;
      return;
    }
    job->arrays = jpeg_read_coefficients(cinfo);
    CollectPlanes(job);
    job->stop = DecodeStop::kDone;
    return;
  }
  if (grey) {
    cinfo->out_color_space = JCS_GRAYSCALE;
    if (job->palette_colors != 0) {
      cinfo->quantize_colors = TRUE;
      cinfo->desired_number_of_colors = job->palette_colors;
    }
  } else {
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  }
  jpeg_start_decompress(cinfo);

  Raster* raster = job->raster;
  raster->width = static_cast<int>(cinfo->output_width);
  raster->height = static_cast<int>(cinfo->output_height);
  raster->components = cinfo->output_components;
  const std::size_t stride = std::size_t{cinfo->output_width} * raster->components;
  raster->pixels.resize(stride * cinfo->output_height);
  if (cinfo->quantize_colors) {
    raster->palette.assign(cinfo->colormap[0],
                           cinfo->colormap[0] + cinfo->actual_number_of_colors);
  }
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const int count = static_cast<int>(
        std::min<JDIMENSION>(kRowsPerCall, cinfo->output_height - first));
    for (int i = 0; i < count; ++i) rows[i] = &raster->pixels[(first + i) * stride];
    jpeg_read_scanlines(cinfo, rows, count);
  }
  if (cmyk) ToRgb(raster, cinfo->saw_Adobe_marker);
  // No jpeg_finish_decompress: every row is in, and junk behind the last scan must
  // not turn a finished picture into an error.
  job->stop = DecodeStop::kDone;
}

// A destination that grows with malloc/realloc: libjpeg's own memory destination
// loses its buffer when an error ends the encoding, and a std::string must not grow
// (and maybe throw) inside libjpeg's C frames.
struct GrowingDestination {
  jpeg_destination_mgr manager;  // first member, as for ErrorTrap
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t size;
};

[[noreturn]] void FailOutOfMemory(j_compress_ptr cinfo) {
  cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
  (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  std::abort();  // error_exit is LeaveOnError, which never returns
}

void StartDestination(j_compress_ptr cinfo) {
  GrowingDestination* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = dest->capacity;
}

boolean GrowDestination(j_compress_ptr cinfo) {
  GrowingDestination* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
  const std::size_t grown = dest->capacity * 2;
  void* bigger = std::realloc(dest->buffer, grown);
  if (bigger == nullptr) FailOutOfMemory(cinfo);
  dest->buffer = static_cast<unsigned char*>(bigger);
  dest->manager.next_output_byte = dest->buffer + dest->capacity;
  dest->manager.free_in_buffer = grown - dest->capacity;
  dest->capacity = grown;
  return TRUE;
}

void FinishDestination(j_compress_ptr cinfo) {
  GrowingDestination* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
  dest->size = dest->capacity - dest->manager.free_in_buffer;
}

void UseDestination(jpeg_compress_struct* cinfo, GrowingDestination* dest) {
  dest->manager.init_destination = StartDestination;
  dest->manager.empty_output_buffer = GrowDestination;
  dest->manager.term_destination = FinishDestination;
  cinfo->dest = &dest->manager;
}

struct EncodeJob {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  GrowingDestination dest;
  const Raster* raster;
  int quality;
  bool progressive;
  bool ycck;
  int luma_h;
  int luma_v;
  int restart_rows;
  const unsigned char* app1;
  unsigned int app1_size;
  bool done;
};

// Keeps no object with a destructor in its frame (see ErrorTrap).
void RunEncode(EncodeJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->trap.jump)) {
    job->done = false;
    return;
  }
  jpeg_create_compress(cinfo);
  const Raster& raster = *job->raster;
  const bool expand_palette = !raster.palette.empty();
  cinfo->image_width = static_cast<JDIMENSION>(raster.width);
  cinfo->image_height = static_cast<JDIMENSION>(raster.height);
  if (expand_palette || raster.components == 3) {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
  } else if (raster.components == 1) {
    cinfo->input_components = 1;
    cinfo->in_color_space = JCS_GRAYSCALE;
  } else {
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_CMYK;
  }
  jpeg_set_defaults(cinfo);
  if (raster.components == 4 && job->ycck) jpeg_set_colorspace(cinfo, JCS_YCCK);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  if (cinfo->num_components == 3) {
    cinfo->comp_info[0].h_samp_factor = job->luma_h;
    cinfo->comp_info[0].v_samp_factor = job->luma_v;
  }
  cinfo->restart_in_rows = job->restart_rows;
  if (job->progressive) jpeg_simple_progression(cinfo);
  if (job->app1_size != 0) cinfo->write_JFIF_header = FALSE;
  UseDestination(cinfo, &job->dest);

  jpeg_start_compress(cinfo, TRUE);
  if (job->app1_size != 0) {
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, job->app1, job->app1_size);
  }

  const std::size_t stride = std::size_t(raster.width) * raster.components;
  JSAMPROW expanded = nullptr;
  JSAMPLE grey[256] = {};
  if (expand_palette) {
    expanded = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                           JPOOL_IMAGE, cinfo->image_width * 3, 1)[0];
    std::copy_n(raster.palette.begin(), std::min<std::size_t>(raster.palette.size(), 256),
                grey);
  }
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(&raster.pixels[cinfo->next_scanline * stride]);
    if (expand_palette) {
      for (JDIMENSION x = 0; x < cinfo->image_width; ++x) {
        const JSAMPLE level = grey[row[x]];
        expanded[3 * x] = expanded[3 * x + 1] = expanded[3 * x + 2] = level;
      }
      row = expanded;
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  job->done = true;
}

// Releases the libjpeg object on every way out of the caller, exceptions included.
template <class Struct, void (*Destroy)(Struct*)>
class Releaser {
 public:
  explicit Releaser(Struct& cinfo) : cinfo_(cinfo) {}
  ~Releaser() { Destroy(&cinfo_); }
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;

 private:
  Struct& cinfo_;
};

base::Result<void> CheckRaster(const Raster& raster) {
  static_assert(kMaxJpegSide == JPEG_MAX_DIMENSION);
  if (raster.width < 1 || raster.height < 1 || raster.width > kMaxJpegSide ||
      raster.height > kMaxJpegSide) {
    return base::Fail(base::ErrorCode::kInvalidArgument, "raster size out of range");
  }
  if (raster.components != 1 && raster.components != 3 && raster.components != 4) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "raster needs 1, 3 or 4 components");
  }
  if (!raster.palette.empty() && raster.components != 1) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "palette raster with colour pixels");
  }
  if (raster.pixels.size() !=
      std::size_t(raster.width) * std::size_t(raster.height) * raster.components) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "raster pixels do not match its size");
  }
  return {};
}

// Runs `run` on a job of a libjpeg compress object (cinfo, trap, dest, done), its
// output growing from `capacity` bytes, and gives what it wrote.
template <class Job>
base::Result<std::string> Compress(Job& job, void (*run)(Job*), std::size_t capacity) {
  job.dest.capacity = capacity;
  job.dest.buffer = static_cast<unsigned char*>(std::malloc(job.dest.capacity));
  if (job.dest.buffer == nullptr) {
    return base::Fail(base::ErrorCode::kTooLarge, "no memory for the encoded picture",
                      base::Cause::kOutOfMemory);
  }
  struct FreeBuffer {
    GrowingDestination& dest;
    ~FreeBuffer() { std::free(dest.buffer); }
  } free_buffer{job.dest};
  job.cinfo.err = InstallTrap(job.trap);
  {
    Releaser<jpeg_compress_struct, jpeg_destroy_compress> release(job.cinfo);
    run(&job);
    if (!job.done) {
      return base::Fail(base::ErrorCode::kDecode,
                        std::string("libjpeg: ") + job.trap.message);
    }
  }
  return std::string(reinterpret_cast<const char*>(job.dest.buffer), job.dest.size);
}

}  // namespace

base::Result<std::string> EncodeJpeg(const Raster& raster, int quality,
                                     const EncodeOptions& options) {
  if (base::Result<void> checked = CheckRaster(raster); !checked) {
    return std::unexpected(checked.error());
  }
  if (quality < 1 || quality > 100) {
    return base::Fail(base::ErrorCode::kInvalidArgument, "quality outside 1..100");
  }
  // Room for the segment's own length field within its 16-bit size.
  if (options.app1.size() > 65533) {
    return base::Fail(base::ErrorCode::kInvalidArgument, "APP1 block too long");
  }
  const auto sampling_ok = [](int factor) { return factor == 1 || factor == 2; };
  if (!sampling_ok(options.luma_h) || !sampling_ok(options.luma_v) ||
      options.restart_rows < 0 || options.restart_rows > 65535) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "sampling or restart interval out of range");
  }
  EncodeJob job{};
  job.raster = &raster;
  job.quality = quality;
  job.progressive = options.progressive;
  job.ycck = options.ycck;
  job.luma_h = options.luma_h;
  job.luma_v = options.luma_v;
  job.restart_rows = options.restart_rows;
  job.app1 = reinterpret_cast<const unsigned char*>(options.app1.data());
  job.app1_size = static_cast<unsigned int>(options.app1.size());
  // A quarter of the raw size holds a quality-90 photo without regrowing.
  return Compress(job, RunEncode,
                  std::max<std::size_t>(raster.pixels.size() / 4, 64 * 1024));
}

namespace {

// Runs `job` (its mode and outputs set) over `bytes` and turns its stop into a
// Result. The caller releases the libjpeg object.
base::Result<void> RunJob(std::string_view bytes, const DecodeOptions& options,
                          DecodeJob& job) {
  job.data = reinterpret_cast<const unsigned char*>(bytes.data());
  job.size = static_cast<unsigned long>(bytes.size());
  job.palette_colors = options.gray_palette_colors;
  job.max_pixels = options.max_pixels;
  job.max_scans = options.max_scans;
  job.max_scan_pixels = options.max_scan_pixels;
  job.fail_when_truncated = options.fail_when_truncated;
  job.stop = DecodeStop::kDone;
  job.cinfo.err = InstallTrap(job.trap);
  RunDecode(&job);
  switch (job.stop) {
    case DecodeStop::kDone:
      return {};
    case DecodeStop::kTooLarge:
      return base::Fail(base::ErrorCode::kTooLarge,
                        "the JPEG declares more pixels than the bound allows",
                        base::Cause::kTooLarge);
    case DecodeStop::kTruncated:
      return base::Fail(base::ErrorCode::kDecode,
                        "truncated JPEG: the data ends before the picture does",
                        base::Cause::kCutShort);
    case DecodeStop::kScans:
      return base::Fail(base::ErrorCode::kDecode,
                        "the JPEG has more than " + std::to_string(job.max_scans) +
                            " scans" +
                            (job.max_scans < options.max_scans
                                 ? ", as many as a picture of its size may have"
                                 : ""),
                        base::Cause::kBrokenPicture);
    case DecodeStop::kUnkept:
      return base::Fail(base::ErrorCode::kUnsupported,
                        std::string("coefficients not kept: ") + job.unkept);
    case DecodeStop::kLibjpeg:
      break;
  }
  return base::Fail(base::ErrorCode::kDecode,
                    std::string("not a readable JPEG: ") + job.trap.message,
                    base::Cause::kBrokenPicture);
}

base::Result<void> CheckBytes(std::string_view bytes, const DecodeOptions& options) {
  if (bytes.empty())
    return base::Fail(base::ErrorCode::kDecode, "empty data", base::Cause::kEmpty);
  if (options.gray_palette_colors != 0 &&
      (options.gray_palette_colors < 2 || options.gray_palette_colors > 256)) {
    return base::Fail(base::ErrorCode::kInvalidArgument, "palette size outside 2..256");
  }
  return {};
}

// Runs the decode, or its header stage only when `raster` is null.
base::Result<void> Decode(std::string_view bytes, const DecodeOptions& options,
                          PictureHeader* header, Raster* raster) {
  if (base::Result<void> checked = CheckBytes(bytes, options); !checked) return checked;
  DecodeJob job{};
  job.mode = raster == nullptr ? DecodeMode::kHeader : DecodeMode::kPixels;
  job.header = header;
  job.raster = raster;
  Releaser<jpeg_decompress_struct, jpeg_destroy_decompress> release(job.cinfo);
  return RunJob(bytes, options, job);
}

}  // namespace

base::Result<PictureHeader> ReadJpegHeader(std::string_view bytes,
                                           const DecodeOptions& options) {
  PictureHeader header;
  if (base::Result<void> read = Decode(bytes, options, &header, nullptr); !read) {
    return std::unexpected(read.error());
  }
  return header;
}

base::Result<Raster> DecodeJpeg(std::string_view bytes, const DecodeOptions& options) {
  Raster raster;
  if (base::Result<void> decoded = Decode(bytes, options, nullptr, &raster); !decoded) {
    return std::unexpected(decoded.error());
  }
  return raster;
}

// The decompress object that holds the coefficients; ends with them.
struct JpegCoefficients::Source {
  DecodeJob job{};
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() { jpeg_destroy_decompress(&job.cinfo); }
};

JpegCoefficients::JpegCoefficients(std::unique_ptr<Source> source)
    : source_(std::move(source)) {}
JpegCoefficients::JpegCoefficients(JpegCoefficients&& other) noexcept = default;
JpegCoefficients& JpegCoefficients::operator=(JpegCoefficients&& other) noexcept =
    default;
JpegCoefficients::~JpegCoefficients() = default;

base::Result<JpegCoefficients> ReadJpegCoefficients(std::string_view bytes,
                                                    const DecodeOptions& options) {
  DecodeOptions read = options;
  read.gray_palette_colors = 0;
  if (base::Result<void> checked = CheckBytes(bytes, read); !checked) {
    return std::unexpected(checked.error());
  }
  JpegCoefficients coefficients(std::make_unique<JpegCoefficients::Source>());
  DecodeJob& job = coefficients.source_->job;
  job.mode = DecodeMode::kCoefficients;
  job.planes = &coefficients.planes_;
  if (base::Result<void> done = RunJob(bytes, read, job); !done) {
    return std::unexpected(done.error());
  }
  // The source manager points into `bytes`, which the caller may now drop; nothing
  // reads from it again.
  job.cinfo.src = nullptr;
  coefficients.width_ = static_cast<int>(job.cinfo.image_width);
  coefficients.height_ = static_cast<int>(job.cinfo.image_height);
  return coefficients;
}

namespace {

struct CoefficientWriteJob {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  GrowingDestination dest;
  jpeg_decompress_struct* source;
  jvirt_barray_ptr* arrays;
  HuffmanTables tables;
  bool done;
};

bool SameTable(const JHUFF_TBL* a, const JHUFF_TBL* b) {
  if (a == nullptr || b == nullptr) return false;
  int codes = 0;
  for (int length = 1; length <= 16; ++length) {
    if (a->bits[length] != b->bits[length]) return false;
    codes += a->bits[length];
  }
  return std::equal(a->huffval, a->huffval + std::min(codes, 256), b->huffval);
}

// Whether the source's scan used the tables jpeg_set_defaults gave `cinfo`.
bool HadStandardTables(const jpeg_decompress_struct* source,
                       const jpeg_compress_struct* cinfo) {
  if (source->progressive_mode) return false;
  for (int c = 0; c < source->num_components; ++c) {
    const jpeg_component_info& component = source->comp_info[c];
    // The standard tables sit in slots 0 (luma) and 1 (chroma).
    const int standard = c == 0 ? 0 : 1;
    if (!SameTable(source->dc_huff_tbl_ptrs[component.dc_tbl_no],
                   cinfo->dc_huff_tbl_ptrs[standard]) ||
        !SameTable(source->ac_huff_tbl_ptrs[component.ac_tbl_no],
                   cinfo->ac_huff_tbl_ptrs[standard])) {
      return false;
    }
  }
  return true;
}

constexpr int kGreyChromaQuality = 90;

// The grey plane of `job->source` as the luma of a 2x2-sampled YCbCr picture with
// neutral chroma: all-zero chroma blocks are mid-grey. The luma plane is copied, as its
// rows must reach a multiple of 2 for the encoder, and the grey picture's need not.
// Returns the three planes, held by the compress object.
jvirt_barray_ptr* GreyAsColour(CoefficientWriteJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
  jpeg_decompress_struct* source = job->source;
  cinfo->image_width = source->image_width;
  cinfo->image_height = source->image_height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, kGreyChromaQuality, TRUE);
  const JQUANT_TBL* grey_table = source->comp_info[0].quant_table;
  JQUANT_TBL* luma_table = cinfo->quant_tbl_ptrs[cinfo->comp_info[0].quant_tbl_no];
  std::copy_n(grey_table->quantval, DCTSIZE2, luma_table->quantval);

  const JDIMENSION luma_width = source->comp_info[0].width_in_blocks;
  const JDIMENSION luma_height = source->comp_info[0].height_in_blocks;
  jvirt_barray_ptr* planes = static_cast<jvirt_barray_ptr*>(
      (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, 3 * sizeof(jvirt_barray_ptr)));
  planes[0] = (*cinfo->mem->request_virt_barray)(common, JPOOL_IMAGE, TRUE,
                                                 JDIMENSION(RoundUp(luma_width, 2)),
                                                 JDIMENSION(RoundUp(luma_height, 2)), 2);
  for (int c = 1; c < 3; ++c) {
    planes[c] = (*cinfo->mem->request_virt_barray)(common, JPOOL_IMAGE, TRUE,
                                                   (cinfo->image_width + 15) / 16,
                                                   (cinfo->image_height + 15) / 16, 1);
  }
  (*cinfo->mem->realize_virt_arrays)(common);
  j_common_ptr source_common = reinterpret_cast<j_common_ptr>(source);
  for (JDIMENSION r = 0; r < luma_height; ++r) {
    const JBLOCKROW from =
        (*source->mem->access_virt_barray)(source_common, job->arrays[0], r, 1, FALSE)[0];
    JBLOCKROW to = (*cinfo->mem->access_virt_barray)(common, planes[0], r, 1, TRUE)[0];
    std::memcpy(to, from, luma_width * sizeof(JBLOCK));
  }
  return planes;
}

// Keeps no object with a destructor in its frame (see ErrorTrap).
void RunCoefficientWrite(CoefficientWriteJob* job) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->trap.jump)) {
    job->done = false;
    return;
  }
  jpeg_create_compress(cinfo);
  jvirt_barray_ptr* planes = job->arrays;
  if (job->source->num_components == 1) {
    planes = GreyAsColour(job);
  } else {
    jpeg_copy_critical_parameters(job->source, cinfo);
  }
  // Tables made for the picture cost a second pass over its coefficients, as long as
  // the writing itself; a source written with the standard ones keeps them.
  const bool optimize = job->tables == HuffmanTables::kMadeForThePicture ||
                        (job->tables == HuffmanTables::kLikeTheSource &&
                         !HadStandardTables(job->source, cinfo));
  cinfo->optimize_coding = optimize ? TRUE : FALSE;
  UseDestination(cinfo, &job->dest);
  jpeg_write_coefficients(cinfo, planes);
  jpeg_finish_compress(cinfo);
  job->done = true;
}

}  // namespace

base::Result<std::string> WriteJpegCoefficients(const JpegCoefficients& coefficients,
                                                HuffmanTables tables) {
  if (!coefficients.source_) {
    return base::Fail(base::ErrorCode::kInvalidArgument, "coefficients moved from");
  }
  CoefficientWriteJob job{};
  job.source = &coefficients.source_->job.cinfo;
  job.arrays = coefficients.source_->job.arrays;
  job.tables = tables;
  std::uint64_t blocks = 0;
  for (const JpegCoefficients::Plane& plane : coefficients.planes_) {
    blocks += std::uint64_t(plane.width_in_blocks) * plane.height_in_blocks;
  }
  // About what the blocks took in the source, for a photo of ordinary quality.
  return Compress(job, RunCoefficientWrite,
                  std::max<std::size_t>(blocks * 16, 64 * 1024));
}

}  // namespace imaging
