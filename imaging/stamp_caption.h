// imaging/stamp_caption.h: stamps a caption onto a picture and saves the result as a
// JPEG (baseline, JFIF, three components, none of the source's markers): a new one at
// quality 90, or, for a JPEG in the default mode, the picture's own coefficients with
// the caption written into those it falls on.
//
// Two modes (StampOptions::legacy):
// - The default reads the picture by its bytes, never by its name: JPEG, PNG, GIF (its
//   first frame), WebP and AVIF, transparency composited over white, all written as
//   the same JPEG, turned as a JPEG's Exif orientation says, shaped as asked and under
//   the file-size cap when there is one. Data no decoder reads (an HTML error page, gzip,
//   an empty body, a picture cut short, a JPEG whose file or scan data ends before the
//   picture does, a missing end marker included) fails with kDecode, so the caller can
//   count the download as failed. The caption is the seller's style (caption_style.h),
//   sized from the final picture alone; a style that draws nothing stores a JPEG's own
//   bytes (after checking that it decodes whole) when the shape leaves it as it is and it
//   is within the cap, and converts other formats. A YCbCr or grey JPEG that keeps
//   its shape and its orientation and stays within the cap keeps its quantisation
//   tables, its sampling and, outside the blocks the caption is drawn on, every
//   coefficient (jpeg_coefficient_stamp.h; a grey one gains neutral chroma); a JPEG
//   whose coefficients cannot be kept (CMYK, YCCK, RGB, arithmetic coding, unusual
//   sampling), or that is turned, shaped or capped, is decoded and encoded again as
//   the other formats are.
// - Legacy stamps JPEGs only and lets everything else fail, and a JPEG cut short is
//   decoded with its missing part filled mid-grey and stamped. Its caption style is
//   fixed: the "Microsoft YaHei" face (or the system's best Simplified-Chinese
//   sans-serif when it is missing) at 20 points for the caption DPI, red, transparent
//   background, the character cell's top-left corner at ((W - 530) / 2, (H - 30) / 2)
//   truncated toward zero, whatever falls outside the picture clipped. StampOptions{}
//   is the default mode; the harvest asks for legacy when it reads pages the legacy way.
// In both, grayscale JPEGs are drawn in greys (decoded, through a 236-grey palette;
// in their coefficients, in the greys nearest to the caption's colours), so their
// caption comes out grey; a picture is refused from its header past max_pixels, a JPEG of
// more than kMaxJpegScans scans (fewer for a large one: kMaxJpegScanPixels) from its
// header and a count of its scans in its bytes,
// all before it waits for its turn in the process's decode budget (decode_budget.h),
// which comes before the large buffers are allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "imaging/caption_style.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_shape.h"

namespace imaging {

// What the default mode did with one picture, for the log.
struct StampNotes {
  int width = 0, height = 0;  // the picture as shown (Exif orientation applied), unshaped
  int quality = 0;            // of the JPEG written; 0: the source's bytes kept
  bool over_file_size = false;  // larger than max_file_bytes even at the lowest quality
  bool caption_shortened = false;  // see CaptionDrawn::shortened
};

struct StampOptions {
  bool legacy = false;
  // The default mode's caption; null: the legacy caption in DefaultCaptionStyle. Legacy
  // ignores it. Shared by every picture of a run, never changed.
  std::shared_ptr<const CaptionStyle> style;
  // Legacy too refuses a JPEG cut short (kDecode) instead of filling it mid-grey, so
  // that a broken download never takes a stored picture's place.
  bool refuse_cut_short = false;
  // Lower bounds serve tests and the fuzzer; kTooLarge past it.
  std::uint64_t max_pixels = kMaxPicturePixels;
  // kTooLarge for a picture of more than kPixelsAnyFileMayHold pixels and more than
  // this many a byte of its file (raster.h).
  std::uint64_t max_pixels_per_byte = kMaxPixelsPerByte;
  // The product the picture belongs to, the same number for all its pictures, so
  // that the decode budget takes turns between products; 0 for none.
  std::uint64_t product = 0;
  // The default mode's shape (picture_shape.h), applied to the picture as shown (a
  // JPEG turned as its Exif orientation says) before the caption is drawn, so that
  // the caption is sized for the final picture. Legacy ignores it.
  PictureShape shape{};
  // The default mode's file-size cap in bytes (capped_jpeg.h); 0: none, quality 90.
  std::uint64_t max_file_bytes = 0;
  // When not null, the default mode fills it in.
  StampNotes* notes = nullptr;
};

// The stamped JPEG of the picture in `bytes`, drawn with `caption` (GBK) or the
// options' style. Fails with
// kDecode for data that is not a picture of a format the mode reads, or is broken or
// cut short (see above), kUnsupported when no caption font is found, kTooLarge for
// pictures past max_pixels, past max_pixels_per_byte, or wider or higher than a JPEG
// can be (65500), all from the header. Error::detail says why in plain English, naming
// the format. Lets std::bad_alloc through. Waits for the shared decode budget; any
// thread, several at once.
base::Result<std::string> StampPicture(std::string bytes, const std::string& caption,
                                       const StampOptions& options = {});

// How a picture was stored.
enum class StampWay {
  kAsItCame,      // a JPEG's own bytes: nothing to draw
  kCoefficients,  // a JPEG's own coefficients, the caption written into them
  kReencoded,     // decoded, drawn on and encoded again
};

struct StampedPicture {
  std::string bytes;
  StampWay way = StampWay::kReencoded;
};

// StampPicture, saying which way the picture took.
base::Result<StampedPicture> StampPictureWay(std::string bytes,
                                             const std::string& caption,
                                             const StampOptions& options = {});

// Draws `caption` (GBK) onto `raster` in the legacy caption style: RGB rasters in
// red, palette rasters in the palette entry nearest to red. Fails only when no
// caption font can be loaded.
base::Result<void> DrawCaption(const std::string& caption, Raster& raster);

// The display's logical pixels per inch that the legacy caption size follows: the em
// height is MulDiv(20, dpi, 72) pixels, 27 at the default 96. The default mode never
// reads it. The window calls it once at
// start, before any stamping; values below 1 are ignored. Any thread.
void SetCaptionDpi(int dpi);
int CaptionDpi();
// The caption's em height in pixels for CaptionDpi(): MulDiv(20, dpi, 72), rounded
// half away from zero.
int CaptionEmHeight();

}  // namespace imaging
