// imaging/stamp_caption.h: stamps the one-line red caption across the middle of a JPEG
// picture and saves the result as a new JPEG (quality 90, baseline, JFIF, three
// components, none of the source's markers).
//
// The caption style is fixed: the "Microsoft YaHei" face (or the system's best
// Simplified-Chinese sans-serif when it is missing) at 20 points for the caption DPI,
// red, transparent background, the character cell's top-left corner at
// ((W - 530) / 2, (H - 30) / 2) truncated toward zero, whatever falls outside the
// picture clipped. Grayscale pictures are drawn through a 236-grey palette, so their
// caption comes out grey.
#pragma once

#include <string>

#include "base/result.h"
#include "imaging/jpeg_codec.h"

namespace imaging {

// Reads `src_path` whole, draws `caption` (GBK) and writes the stamped picture to
// `dst_path`; the two may name the same file. Never throws and reports nothing: a
// picture that cannot be stamped stays as it was, and `dst_path` changes only when
// the whole new picture has been written (through a temporary file beside it). Any
// thread, several at once.
void StampCaption(const std::string& src_path, const std::string& caption,
                  const std::string& dst_path);

// StampCaption with the reason for a failure: kIo for files that cannot be read or
// written, kDecode for data libjpeg rejects, kUnsupported for CMYK/YCCK pictures
// (left unstamped: without their colour profile a conversion would falsify colours)
// and when no caption font is found, kTooLarge for pictures past kMaxJpegPixels and
// files past kMaxPictureFileBytes. Lets std::bad_alloc through, which StampCaption
// catches.
base::Result<void> TryStampCaption(const std::string& src_path,
                                   const std::string& caption,
                                   const std::string& dst_path);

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
