// imaging/exif_orientation.h: how a camera says a JPEG is to be turned for display,
// and turning a raster that way. Phones store a portrait photo as a landscape scan
// with an Exif Orientation tag; a picture re-encoded without that tag must be turned
// before it is drawn on, fitted or stored.
#pragma once

#include <string_view>

#include "imaging/raster.h"

namespace imaging {

// The Orientation tag (0x0112) of IFD0 in the JPEG's first Exif APP1 segment: 1..8 as
// Exif defines them (1 as stored, 6 turned a quarter clockwise, 8 a quarter
// anticlockwise, 3 half a turn, 2, 4, 5 and 7 mirrored). 1 when `jpeg` is no JPEG,
// has no Exif segment or tag, or the tag is broken or out of range; reads only within
// `jpeg`, stops at the first scan.
int ExifOrientation(std::string_view jpeg);

// `raster` as it is to be shown under `orientation` (1..8; other values leave it as
// it is): 5 to 8 swap width and height. Keeps components and palette.
Raster Orient(Raster raster, int orientation);

}  // namespace imaging
