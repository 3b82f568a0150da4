// The AVIF fixture of a build without libavif (Windows).
#include "imaging/fixture_encoders.h"

namespace imaging {

base::Result<std::string> EncodeAvif(const Raster&, int) {
  return base::Fail(base::ErrorCode::kUnsupported, "this build writes no AVIF");
}

}  // namespace imaging
