// Writes a starting corpus for stamp_fuzzer into the folder it is given: one small
// picture of each format and flavour the stamper reads, each once per mode (the
// leading byte), so that the fuzzer begins inside every decoder instead of having to
// find five signatures and a PNG checksum by chance.
//   stamp_fuzzer_seeds build/fuzz/corpus/stamp_fuzzer
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"

namespace {

imaging::Raster WithAlpha(const imaging::Raster& rgb) {
  imaging::Raster rgba{rgb.width, rgb.height, 4, {}, {}};
  for (std::size_t i = 0, p = 0; i < rgb.pixels.size(); i += 3, ++p) {
    rgba.pixels.insert(rgba.pixels.end(), {rgb.pixels[i], rgb.pixels[i + 1],
                                           rgb.pixels[i + 2],
                                           static_cast<unsigned char>(p * 7)});
  }
  return rgba;
}

// GIF frames need few colours: the photo cut to 4 levels a channel, alpha 0 or 255.
imaging::Raster Posterised(const imaging::Raster& rgba) {
  imaging::Raster out = rgba;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = (i % 4 == 3) ? (out.pixels[i] < 128 ? 0 : 255) : out.pixels[i] & 0xC0;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const imaging::Raster photo = imaging::SyntheticPhoto(24, 16, 1);
  const imaging::Raster rgba = WithAlpha(photo);
  imaging::Raster grey{24, 16, 1, std::vector<unsigned char>(24 * 16, 90), {}};
  imaging::EncodeOptions progressive;
  progressive.progressive = true;
  imaging::WebpEncoding lossless, lossy;
  lossless.lossless = true;
  struct Seed {
    const char* name;
    base::Result<std::string> bytes;
  };
  const Seed seeds[] = {
      {"baseline.jpg", imaging::EncodeJpeg(photo, 90)},
      {"progressive.jpg", imaging::EncodeJpeg(photo, 90, progressive)},
      {"grey.jpg", imaging::EncodeJpeg(grey, 90)},
      {"rgba.png", imaging::EncodePng(rgba)},
      {"grey.png", imaging::EncodePng(grey)},
      {"two-frame.gif", imaging::EncodeGif({Posterised(rgba), Posterised(WithAlpha(
                                                                  imaging::SyntheticPhoto(
                                                                      24, 16, 2)))})},
      {"lossless.webp", imaging::EncodeWebp({rgba}, lossless)},
      {"lossy.webp", imaging::EncodeWebp({rgba}, lossy)},
      {"animated.webp", imaging::EncodeWebp({rgba, WithAlpha(imaging::SyntheticPhoto(
                                                       24, 16, 3))},
                                            lossless)},
      {"rgba.avif", imaging::EncodeAvif(rgba, 60)},
  };
  int status = 0;
  for (const Seed& seed : seeds) {
    if (!seed.bytes) {
      std::fprintf(stderr, "%s: %s\n", seed.name, seed.bytes.error().detail.c_str());
      status = 1;
      continue;
    }
    for (const char mode : {'\0', '\1'}) {
      const std::string path =
          std::string(argv[1]) + "/seed-" + (mode ? "legacy-" : "") + seed.name;
      std::ofstream(path, std::ios::binary) << mode << *seed.bytes;
    }
  }
  return status;
}
