/*
 * Turns RGBA rasters of one size into a GIF held in a string, written by giflib. EncodeGif first
 * walks the frames to gather their opaque colours into one shared table, then writes the screen,
 * and for each frame its control extension, descriptor and rows. giflib hands its bytes to
 * WriteOutput, which appends them to the Output behind UserData.
 */
#include <gif_lib.h>

#include <array>
#include <map>
#include <memory>
#include <new>

#include "imaging/fixture_encoders.h"

namespace imaging {

namespace {

std::unexpected<base::Error> GifError(int code) {
  const char* reason = GifErrorString(code);
  return base::Fail(base::ErrorCode::kDecode,
                    std::string("giflib: ") + (reason != nullptr ? reason : "unknown error"));
}

struct Output {
  std::string bytes;
  bool failed = false;
};

// giflib takes a return other than `length` as a failed write.
int WriteOutput(GifFileType* gif, const GifByteType* data, int length) {
  Output* out = static_cast<Output*>(gif->UserData);
  try {
    out->bytes.append(reinterpret_cast<const char*>(data), std::size_t(length));
  } catch (const std::bad_alloc&) {
    // No exception may cross giflib's C frames; a short write fails the encode.
    out->failed = true;
    return 0;
  }
  return length;
}

struct CloseEncoder {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct FreeMap {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

base::Result<std::string> EncodeGif(const std::vector<Raster>& frames) {
  if (frames.empty()) return base::Fail(base::ErrorCode::kInvalidArgument, "no frames");
  const int width = frames[0].width, height = frames[0].height;
  std::map<std::array<unsigned char, 3>, int> index;
  for (const Raster& frame : frames) {
    if (!HoldsItsPixels(frame) || frame.components != 4 || frame.width != width ||
        frame.height != height || width > 65535 || height > 65535) {
      return base::Fail(base::ErrorCode::kInvalidArgument,
                        "GIF frames need RGBA rasters of one size");
    }
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4) {
      if (frame.pixels[i + 3] < 128) continue;
      // size() is read before the insertion, so a new colour gets the next index from 1 up and a
      // repeated one keeps its own.
      index.emplace(std::array<unsigned char, 3>{frame.pixels[i], frame.pixels[i + 1],
                                                 frame.pixels[i + 2]},
                    int(index.size()) + 1);
    }
  }
  // 255 opaque colours and the transparent index 0 fill the 256 entries.
  if (index.size() > 255) {
    return base::Fail(base::ErrorCode::kInvalidArgument, "more than 255 colours");
  }
  // GifMakeMapObject takes only power-of-two sizes, so all 256 entries are passed however few are
  // used.
  std::array<GifColorType, 256> table{};
  for (const auto& [colour, at] : index) table[at] = {colour[0], colour[1], colour[2]};
  std::unique_ptr<ColorMapObject, FreeMap> map(GifMakeMapObject(256, table.data()));
  if (map == nullptr) return base::Fail(base::ErrorCode::kDecode, "giflib: no memory");

  // Declared before `gif`, so it outlives it: closing the file on an early return can still write
  // here.
  Output out;
  int error = 0;
  std::unique_ptr<GifFileType, CloseEncoder> gif(EGifOpen(&out, WriteOutput, &error));
  if (gif == nullptr) return GifError(error);
  // Set before the screen descriptor, which writes the version out; the control extension belongs
  // to GIF89.
  EGifSetGifVersion(gif.get(), true);
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR) {
    return GifError(gif->Error);
  }
  std::vector<GifPixelType> line(std::size_t(width), 0);
  for (const Raster& frame : frames) {
    // Delay 10 is a tenth of a second; the last field makes index 0 transparent.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 10, 0};
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) ==
            GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
      return GifError(gif->Error);
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = &frame.pixels[(std::size_t(y) * width + x) * 4];
        // The same alpha bound as in the gathering pass, so at() finds every opaque colour.
        line[x] = p[3] < 128 ? 0 : GifPixelType(index.at({p[0], p[1], p[2]}));
      }
      if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR) {
        return GifError(gif->Error);
      }
    }
  }
  // EGifCloseFile frees the object, so the deleter must let go of it first.
  GifFileType* finished = gif.release();
  if (EGifCloseFile(finished, &error) == GIF_ERROR || out.failed) {
    return GifError(error);
  }
  return std::move(out.bytes);
}

}  // namespace imaging
