// The AVIF codec of a build without libavif (Windows): AVIF pictures are recognised,
// so they are refused as such, never taken for another format.
#include "imaging/avif_codec.h"

namespace imaging {
namespace {

base::Error Unavailable() {
  return base::Error{base::ErrorCode::kUnsupported, "this build reads no AVIF"};
}

}  // namespace

// The brands libavif accepts: "avif" (a still picture) and "avis" (a sequence), as
// the major brand or among the compatible ones of the file type box.
bool LooksLikeAvif(std::string_view bytes) {
  if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp") return false;
  const std::uint32_t box_size = static_cast<unsigned char>(bytes[0]) << 24 |
                                 static_cast<unsigned char>(bytes[1]) << 16 |
                                 static_cast<unsigned char>(bytes[2]) << 8 |
                                 static_cast<unsigned char>(bytes[3]);
  if (box_size < 16 || box_size > bytes.size()) return false;
  auto is_avif = [](std::string_view brand) { return brand == "avif" || brand == "avis"; };
  if (is_avif(bytes.substr(8, 4))) return true;
  for (std::size_t at = 16; at + 4 <= box_size; at += 4) {
    if (is_avif(bytes.substr(at, 4))) return true;
  }
  return false;
}

base::Result<PictureHeader> ReadAvifHeader(std::string_view, std::uint64_t) {
  return std::unexpected(Unavailable());
}

base::Result<Raster> DecodeAvif(std::string_view, std::uint64_t) {
  return std::unexpected(Unavailable());
}

}  // namespace imaging
