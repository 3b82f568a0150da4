// imaging/fixture_encoders.h: pictures made in memory for tests, benchmarks and the
// fuzzer's seeds, in the formats the stamper reads besides JPEG (jpeg_codec.h writes
// those) and JPEGs that jpeg_codec.h would not write. The library `imaging_fixtures`
// holds them; the product links none of it. Every call owns its library objects and
// releases them on every path; any thread may call, several at once.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

// `raster` (1 component grey, 3 RGB, 4 RGBA; no palette) as an 8-bit, non-interlaced
// PNG. Fails with kInvalidArgument on an inconsistent raster, kDecode when libpng
// fails.
base::Result<std::string> EncodePng(const Raster& raster);

struct WebpEncoding {
  bool lossless = false;
  float quality = 90;  // 0..100; for lossless, the effort
};

// The RGB or RGBA `frames` (one size) as a still WebP (one frame) or an animation.
// Fails with kInvalidArgument on other rasters, kDecode when libwebp fails.
base::Result<std::string> EncodeWebp(const std::vector<Raster>& frames,
                                     const WebpEncoding& encoding = {});

// The RGBA `frames` (all of the first one's size, at most 255 colours among them) as
// an animated GIF89a with one shared colour table; alpha below 128 is transparent.
// Fails with kInvalidArgument on other rasters or too many colours, kDecode when
// giflib fails.
base::Result<std::string> EncodeGif(const std::vector<Raster>& frames);

// The RGB or RGBA `raster` as an 8-bit 4:4:4 AVIF at `quality` (0..100), at the AV1
// encoder's fastest speed. Fails with kInvalidArgument on other rasters, kUnsupported
// when libavif has no AV1 encoder (and in builds without libavif), kDecode when it
// fails.
base::Result<std::string> EncodeAvif(const Raster& raster, int quality = 90);

// The RGB `raster` as a progressive JPEG of `scans` scans (192 to 570): the DC in
// three scans of successive approximation, then every AC coefficient of each
// component in scans of its own. Each scan walks the whole picture, so decoding costs
// about `scans` times a one-scan picture. Fails with kInvalidArgument on other rasters
// or counts, kDecode when libjpeg fails.
base::Result<std::string> EncodeManyScanJpeg(const Raster& raster, int scans,
                                             int quality = 90);

}  // namespace imaging
