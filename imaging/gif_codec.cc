/*
 * Decodes the first frame of an in-memory GIF through giflib, either to RGBA pixels or only as far
 * as its size. Both entry points wrap the bytes in a cursor that giflib reads through a callback,
 * then let one shared function check the signature and walk the records up to the first image
 * descriptor, collecting transparency and canvas size. The header path stops there, while the
 * pixel path goes on from the same stream position and reads the rows. The cursor must outlive the
 * giflib object, which keeps a pointer to it.
 */
#include "imaging/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace imaging {
namespace {

// Borrows the caller's bytes; at never passes size, so size - at cannot wrap.
struct Input {
  const unsigned char* data;
  std::size_t size;
  std::size_t at;
};

int ReadInput(GifFileType* gif, GifByteType* out, int length) {
  Input* input = static_cast<Input*>(gif->UserData);
  // Near the end fewer bytes are given than asked: with size 10, at 8 and length 5 the count is 2.
  // giflib takes a short read as a failure.
  const std::size_t count =
      std::min<std::size_t>(std::size_t(std::max(length, 0)), input->size - input->at);
  std::memcpy(out, input->data + input->at, count);
  input->at += count;
  return static_cast<int>(count);
}

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, CloseGif>;

std::unexpected<base::Error> GifError(const char* what, int code) {
  const char* reason = GifErrorString(code);
  return base::Fail(base::ErrorCode::kDecode,
                    std::string(what) + (reason != nullptr ? reason : "unknown error"),
                    code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON
                        ? base::Cause::kCutShort
                        : base::Cause::kBrokenPicture);
}

// The first frame's descriptor read, with the transparent index of the graphic
// control extension before it (-1 for none).
struct FirstFrame {
  GifPtr gif;
  int transparent = NO_TRANSPARENT_COLOR;
  int canvas_width = 0;
  int canvas_height = 0;
};

base::Result<FirstFrame> OpenFirstFrame(Input& input, std::uint64_t max_pixels) {
  if (input.size < 6 || (std::memcmp(input.data, "GIF87a", 6) != 0 &&
                         std::memcmp(input.data, "GIF89a", 6) != 0)) {
    return base::Fail(base::ErrorCode::kDecode, "not a GIF: no GIF signature",
                      base::Cause::kBrokenPicture);
  }
  int error = 0;
  FirstFrame frame;
  frame.gif.reset(DGifOpen(&input, ReadInput, &error));
  if (frame.gif == nullptr) return GifError("not a readable GIF: ", error);
  GifFileType* gif = frame.gif.get();
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      return GifError("not a readable GIF: ", gif->Error);
    }
    if (record == TERMINATE_RECORD_TYPE) {
      return base::Fail(base::ErrorCode::kDecode, "a GIF without any frame",
                        base::Cause::kBrokenPicture);
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return GifError("not a readable GIF: ", gif->Error);
      }
      // block[0] is the length and the data begins behind it; a control block has 4 bytes. With
      // several before the frame, the last one read wins.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
          frame.transparent = control.TransparentColor;
        }
      }
      // The extension's remaining sub-blocks have to be read to the end, or the next record type
      // would be taken from the middle of its data.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          return GifError("not a readable GIF: ", gif->Error);
        }
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      return GifError("not a readable GIF: ", gif->Error);
    }
    const GifImageDesc& image = gif->Image;
    if (image.Width < 1 || image.Height < 1) {
      return base::Fail(base::ErrorCode::kDecode, "a GIF whose first frame is empty",
                        base::Cause::kBrokenPicture);
    }
    // A screen 100 wide with a frame 20 wide at 90 gives a canvas of 110. GIF sizes are 16-bit, so
    // a side is at most 131070, and neither the 64-bit product nor the later casts to int
    // overflow.
    const std::uint64_t width =
        std::max<std::uint64_t>(gif->SWidth, std::uint64_t(image.Left) + image.Width);
    const std::uint64_t height =
        std::max<std::uint64_t>(gif->SHeight, std::uint64_t(image.Top) + image.Height);
    if (width * height > max_pixels) {
      return base::Fail(base::ErrorCode::kTooLarge,
                        "the GIF declares more pixels than the bound allows",
                        base::Cause::kTooLarge);
    }
    frame.canvas_width = static_cast<int>(width);
    frame.canvas_height = static_cast<int>(height);
    return frame;
  }
}

}  // namespace

base::Result<PictureHeader> ReadGifHeader(std::string_view bytes,
                                          std::uint64_t max_pixels) {
  Input input{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  base::Result<FirstFrame> frame = OpenFirstFrame(input, max_pixels);
  if (!frame) return std::unexpected(frame.error());
  PictureHeader header;
  header.width = frame->canvas_width;
  header.height = frame->canvas_height;
  // The RGBA canvas, one row of colour indices and a fixed 1 MiB: a 100 x 50 canvas with a frame
  // 100 wide gives 20000 + 100 + 1048576.
  header.decode_bytes = std::uint64_t(header.width) * header.height * 4 +
                        std::uint64_t(frame->gif->Image.Width) + (1u << 20);
  return header;
}

base::Result<Raster> DecodeGif(std::string_view bytes, std::uint64_t max_pixels) {
  Input input{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  base::Result<FirstFrame> frame = OpenFirstFrame(input, max_pixels);
  if (!frame) return std::unexpected(frame.error());
  GifFileType* gif = frame->gif.get();
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount < 1) {
    return base::Fail(base::ErrorCode::kDecode, "a GIF without a colour table",
                      base::Cause::kBrokenPicture);
  }
  // Index to RGBA once; indices past the table and the transparent one stay clear.
  std::array<std::array<unsigned char, 4>, 256> colours{};
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
    colours[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255};
  }
  // Runs after the table is filled, so that it overrides the opaque entry; the range test leaves
  // out the -1 for no transparency.
  if (frame->transparent >= 0 && frame->transparent < 256) {
    colours[frame->transparent] = {0, 0, 0, 0};
  }

  Raster raster;
  raster.width = frame->canvas_width;
  raster.height = frame->canvas_height;
  raster.components = 4;
  raster.pixels.assign(std::size_t(raster.width) * raster.height * 4, 0);
  std::vector<GifPixelType> line(std::size_t(image.Width));
  // Interlaced frames send every 8th row from 0, every 8th from 4, every 4th from 2,
  // then every 2nd from 1.
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = image.Interlace ? kStart[pass] : 0;
    const int step = image.Interlace ? kStep[pass] : 1;
    // Of 10 interlaced rows the passes fill 0 and 8, then 4, then 2 and 6, then the odd ones.
    // giflib hands rows over in stored order, so row is the place of the next one read.
    for (int row = start; row < image.Height; row += step) {
      if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) {
        return GifError("GIF frame cut short or broken: ", gif->Error);
      }
      // The canvas was widened to hold the frame, so this stays inside the raster: Top 2, Left 5
      // and row 1 on a canvas 100 wide give (3 * 100 + 5) * 4 = 1220.
      unsigned char* out =
          &raster
               .pixels[((std::size_t(image.Top) + row) * raster.width + image.Left) * 4];
      for (int x = 0; x < image.Width; ++x) {
        std::memcpy(out + 4 * std::size_t(x), colours[line[x]].data(), 4);
      }
    }
  }
  return raster;
}

}  // namespace imaging
