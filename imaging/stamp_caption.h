// imaging/stamp_caption.h: stamps the one-line red caption across the middle of a
// picture and saves the result as a new JPEG (quality 90, baseline, JFIF, three
// components, none of the source's markers).
//
// The caption style is fixed: the "Microsoft YaHei" face (or the system's best
// Simplified-Chinese sans-serif when it is missing) at 20 points for the caption DPI,
// red, transparent background, the character cell's top-left corner at
// ((W - 530) / 2, (H - 30) / 2) truncated toward zero, whatever falls outside the
// picture clipped. Grayscale JPEGs are drawn through a 236-grey palette, so their
// caption comes out grey.
//
// Two modes (StampOptions::legacy):
// - The default reads the picture by its bytes, never by its name: JPEG, PNG, GIF (its
//   first frame), WebP and AVIF, transparency composited over white, all written as
//   the same JPEG. Data no decoder reads (an HTML error page, gzip, an empty body, a
//   picture cut short, a JPEG whose file or scan data ends before the picture does,
//   a missing end marker included) fails with kDecode, so the caller can count the
//   download as failed.
// - Legacy stamps JPEGs only and lets everything else fail, and a JPEG cut short is
//   decoded with its missing part filled mid-grey and stamped. StampOptions{} is the
//   default mode; the harvest asks for legacy when it reads pages the legacy way.
// In both, a picture is refused from its header past max_pixels, a JPEG after
// kMaxJpegScans scans, and before the large buffers are allocated each stamping
// waits for its share of the process's decode budget (decode_budget.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "imaging/jpeg_codec.h"

namespace imaging {

struct StampOptions {
  bool legacy = false;
  // Lower bounds serve tests and the fuzzer; kTooLarge past it.
  std::uint64_t max_pixels = kMaxPicturePixels;
};

// The stamped JPEG of the picture in `bytes`, drawn with `caption` (GBK). Fails with
// kDecode for data that is not a picture of a format the mode reads, or is broken or
// cut short (see above), kUnsupported when no caption font is found, kTooLarge for
// pictures past max_pixels or wider or higher than a JPEG can
// be (65500). Error::detail says why in plain English, naming the format. Lets
// std::bad_alloc through. Waits for the shared decode budget; any thread, several at
// once.
base::Result<std::string> StampPicture(std::string bytes, const std::string& caption,
                                       const StampOptions& options = {});

// Reads `src_path` whole, stamps it as StampPicture does and writes the result to
// `dst_path`; the two may name the same file. `dst_path` changes only when the whole
// new picture has been written (through a temporary file beside it): on any failure
// it stays as it was, or absent. Fails like StampPicture, and with kIo for files that
// cannot be read or written, kTooLarge for files past kMaxPictureFileBytes. Lets
// std::bad_alloc through, which StampCaption catches. Any thread, several at once.
base::Result<void> TryStampCaption(const std::string& src_path,
                                   const std::string& caption,
                                   const std::string& dst_path,
                                   const StampOptions& options = {});

// TryStampCaption that never throws and reports nothing: a picture that cannot be
// stamped stays as it was.
void StampCaption(const std::string& src_path, const std::string& caption,
                  const std::string& dst_path, const StampOptions& options = {});

// Draws `caption` (GBK) onto `raster` in the caption style: RGB rasters in red,
// palette rasters in the palette entry nearest to red. Fails only when no caption
// font can be loaded.
base::Result<void> DrawCaption(const std::string& caption, Raster& raster);

// The display's logical pixels per inch that the caption size follows: the em height
// is MulDiv(20, dpi, 72) pixels, 27 at the default 96. The window calls it once at
// start, before any stamping; values below 1 are ignored. Any thread.
void SetCaptionDpi(int dpi);
int CaptionDpi();
// The caption's em height in pixels for CaptionDpi(): MulDiv(20, dpi, 72), rounded
// half away from zero.
int CaptionEmHeight();

}  // namespace imaging
