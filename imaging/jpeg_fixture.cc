#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off: jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// clang-format on

#include "imaging/fixture_encoders.h"

namespace imaging {
namespace {

// libjpeg leaves its error handler through longjmp, so nothing on the frame that calls
// setjmp has a destructor.
struct Trap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void Leave(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<Trap*>(cinfo->err)->jump, 1);
}

// The scan script: the DC coefficients of all three components in three scans of
// successive approximation, then each AC coefficient of each component alone, in one
// to three scans, until `scans` are made.
std::vector<jpeg_scan_info> ScanScript(int scans) {
  constexpr int kPairs = 3 * 63;
  const int ac_scans = scans - 3;
  std::vector<jpeg_scan_info> script;
  for (int level = 2; level >= 0; --level) {
    jpeg_scan_info dc{};
    dc.comps_in_scan = 3;
    for (int c = 0; c < 3; ++c) dc.component_index[c] = c;
    dc.Ah = level == 2 ? 0 : level + 1;
    dc.Al = level;
    script.push_back(dc);
    for (int pair = 0; pair < kPairs; ++pair) {
      const int levels = ac_scans / kPairs + (pair < ac_scans % kPairs ? 1 : 0);
      if (level >= levels) continue;
      jpeg_scan_info ac{};
      ac.comps_in_scan = 1;
      ac.component_index[0] = pair / 63;
      ac.Ss = ac.Se = 1 + pair % 63;
      ac.Ah = level == levels - 1 ? 0 : level + 1;
      ac.Al = level;
      script.push_back(ac);
    }
  }
  return script;
}

// Keeps no object with a destructor in its frame; `out` and `size` are libjpeg's
// memory destination, freed by the caller.
bool Encode(const Raster& raster, int quality, const jpeg_scan_info* script, int scans,
            unsigned char** out, unsigned long* size) {
  jpeg_compress_struct cinfo;
  Trap trap;
  cinfo.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = Leave;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  cinfo.image_width = static_cast<JDIMENSION>(raster.width);
  cinfo.image_height = static_cast<JDIMENSION>(raster.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.scan_info = script;
  cinfo.num_scans = scans;
  cinfo.optimize_coding = TRUE;
  jpeg_mem_dest(&cinfo, out, size);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = std::size_t(raster.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&raster.pixels[cinfo.next_scanline * stride]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

base::Result<std::string> EncodeManyScanJpeg(const Raster& raster, int scans,
                                             int quality) {
  if (!HoldsItsPixels(raster) || raster.components != 3 || !raster.palette.empty())
    return base::Fail(base::ErrorCode::kInvalidArgument, "needs an RGB raster");
  if (scans < 3 + 3 * 63 || scans > 3 + 3 * 3 * 63)
    return base::Fail(base::ErrorCode::kInvalidArgument, "scans out of range");
  const std::vector<jpeg_scan_info> script = ScanScript(scans);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool encoded = Encode(raster, quality, script.data(),
                              static_cast<int>(script.size()), &out, &size);
  std::string bytes;
  if (encoded) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  if (!encoded) return base::Fail(base::ErrorCode::kDecode, "libjpeg failed");
  return bytes;
}

}  // namespace imaging
