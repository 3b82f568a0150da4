// imaging/capped_jpeg.h: a raster encoded as a JPEG no larger than a shop's file-size
// limit: the quality is lowered step by step from the usual one until the file fits,
// never below a floor under which product photos show blocks and smears.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

inline constexpr int kCappedJpegStartQuality = 90;
inline constexpr int kCappedJpegQualityStep = 5;
inline constexpr int kCappedJpegQualityFloor = 60;

struct CappedJpeg {
  std::string bytes;
  int quality = 0;   // the quality the bytes were encoded at
  bool fits = true;  // false: larger than the cap even at the floor
};

// `raster` as EncodeJpeg makes it at 90, 85, 80, ... 60, the first that is at most
// `max_bytes` long; the floor's when none is. `max_bytes` 0: no cap, one encoding at
// 90. Fails like EncodeJpeg.
base::Result<CappedJpeg> EncodeCappedJpeg(const Raster& raster, std::uint64_t max_bytes);

}  // namespace imaging
