#include "harvest/staged_picture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/replace_file.h"
#include "base/sha256.h"
#include "base/system_error.h"
#include "base/system_path.h"
#include "harvest/product_folder.h"
#include "imaging/decode_picture.h"
#include "imaging/picture_file.h"
#include "imaging/stamp_caption.h"
#include "net/download_body.h"
#include "text/code_page.h"

namespace harvest {
namespace {

// What the download becomes: the stamped picture, or nullopt for a picture the legacy
// reading stores as it came (which has no body: it lies in the file). The body is held
// whole, or the file read whole: it is at most the transfer's 256 MiB bound, and the
// stamper holds a picture's bytes whole anyway.
//
// Both readings refuse what is no whole picture (an HTML or gzip body, an empty or
// cut-short one): a 200 with such a body would otherwise replace a good picture an
// earlier run stored. The legacy reading stores a whole picture it cannot stamp (one
// that is no JPEG, a CMYK JPEG, one past the bounds) as it came; it checks that a
// picture that is no JPEG is whole by stamping it and dropping the result.
base::Result<std::optional<imaging::StampedPicture>> Stamped(
    net::DownloadBody* body, const std::string& path, const std::string& caption,
    const imaging::StampOptions& options, bool legacy) {
  try {
    base::Result<std::string> bytes = body != nullptr && !body->spilled()
                                          ? body->Take()
                                          : imaging::ReadPictureFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    base::Result<imaging::PictureFormat> format = imaging::SniffPictureFormat(*bytes);
    if (!format) return std::unexpected(format.error());
    const bool kept_as_it_came = legacy && *format != imaging::PictureFormat::kJpeg;
    // A legacy JPEG gets the legacy caption, but is refused when cut short; any other
    // picture is checked whole by the default mode's decoders.
    imaging::StampOptions stamp = options;
    stamp.legacy = legacy && !kept_as_it_came;
    stamp.refuse_cut_short = true;
    // The legacy stamp draws the caption as its GBK form holds it: a character GBK
    // lacks shows as "?", as it always did.
    base::Result<imaging::StampedPicture> stamped =
        imaging::StampPictureWay(std::move(*bytes), text::Utf8ToAnsi(caption), stamp);
    if (stamped && !kept_as_it_came) return std::move(*stamped);
    if (!stamped && (!legacy || stamped.error().code == base::ErrorCode::kDecode))
      return std::unexpected(stamped.error());
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "too little memory to stamp the picture",
                      base::Cause::kOutOfMemory);
  }
}

PictureWay WayOf(imaging::StampWay way) {
  switch (way) {
    case imaging::StampWay::kAsItCame:
      return PictureWay::kAsItCame;
    case imaging::StampWay::kCoefficients:
      return PictureWay::kCoefficients;
    case imaging::StampWay::kReencoded:
      return PictureWay::kReencoded;
  }
  return PictureWay::kReencoded;
}

// Whether the file at `path` is an MP4: the size field of its first box, then "ftyp".
base::Result<void> CheckMp4(const std::string& path) {
  char head[8] = {};
  std::ifstream in(base::FsPath(path), std::ios::binary);
  in.read(head, sizeof head);
  const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
  if (bytes.starts_with("#EXTM3U")) {
    return base::Fail(base::ErrorCode::kDecode,
                      "the video is an HLS playlist, not one MP4 file",
                      base::Cause::kHlsOnly);
  }
  if (bytes.size() < 8 || bytes.substr(4, 4) != "ftyp") {
    return base::Fail(base::ErrorCode::kDecode,
                      "the download is no MP4 video (it has no ftyp box)",
                      base::Cause::kNotAVideo);
  }
  return {};
}

// The video, as it came.
class FileVideo : public StagedPicture {
 public:
  FileVideo(PictureRequest request, base::FileReplacement file)
      : request_(std::move(request)),
        file_(std::move(file)),
        path_(file_->temporary_path()) {}

  const std::string& download_path() const override { return path_; }

  base::Result<void> Finish() override {
    base::FileReplacement file = std::move(*file_);
    file_.reset();
    base::Result<void> checked = CheckMp4(path_);
    if (checked && request_.bytes != nullptr) {
      std::error_code error;
      const std::uint64_t size = std::filesystem::file_size(base::FsPath(path_), error);
      if (error) {
        checked =
            std::unexpected(base::SystemError("cannot read " + path_, error.value()));
      } else if (!request_.bytes->Take(size, size)) {
        checked = base::Fail(base::ErrorCode::kTooLarge, request_.bytes->Cause(),
                             base::Cause::kTooLarge);
      }
    }
    if (!checked) {
      file.Abandon();
      return checked;
    }
    if (base::Result<void> committed = file.Commit(); !committed) return committed;
    if (request_.stored) *request_.stored = {.way = PictureWay::kAsItCame, .sha256 = {}};
    return {};
  }

 private:
  const PictureRequest request_;
  std::optional<base::FileReplacement> file_;
  const std::string path_;
};

class FilePicture : public StagedPicture {
 public:
  FilePicture(PictureRequest request, base::FileReplacement file)
      : request_(std::move(request)),
        file_(std::move(file)),
        path_(file_->temporary_path()),
        body_(request_.reading == Reading::kCurrent
                  ? std::make_shared<net::DownloadBody>(*request_.memory)
                  : nullptr) {}

  const std::string& download_path() const override { return path_; }
  std::shared_ptr<net::DownloadBody> download_body() const override { return body_; }

  base::Result<void> Finish() override {
    base::FileReplacement file = std::move(*file_);
    file_.reset();
    std::error_code error;
    const std::uint64_t downloaded =
        body_ != nullptr && !body_->spilled()
            ? body_->size()
            : std::filesystem::file_size(base::FsPath(path_), error);
    if (error) {
      file.Abandon();
      return std::unexpected(base::SystemError("cannot read " + path_, error.value()));
    }
    // Past the product's bound nothing more is stored: nor is it decoded.
    if (request_.bytes != nullptr && request_.bytes->reached()) {
      file.Abandon();
      return base::Fail(base::ErrorCode::kTooLarge, request_.bytes->Cause(),
                        base::Cause::kTooLarge);
    }
    imaging::StampOptions options;
    options.style = request_.style;
    options.shape = request_.shape;
    options.max_file_bytes = request_.max_file_bytes;
    imaging::StampNotes notes;
    options.notes = &notes;
    // A product's pictures share its folder: that names the product to the decode
    // budget, which takes turns between products.
    options.product = std::hash<std::string>{}(
        base::SystemPath::FromFs(request_.target.fs().parent_path()).native());
    // Only this download's bytes are ever stamped, never a picture an earlier run left
    // under the target's name. The stamped picture goes into the same temporary file
    // (empty unless the download spilled), so that one rename puts it in place.
    base::Result<std::optional<imaging::StampedPicture>> stamped =
        Stamped(body_.get(), path_, request_.caption, options,
                request_.reading == Reading::kLegacy);
    if (!stamped) {
      file.Abandon();
      return std::unexpected(stamped.error());
    }
    if (request_.bytes != nullptr &&
        !request_.bytes->Take(*stamped ? (*stamped)->bytes.size() : downloaded,
                              downloaded)) {
      file.Abandon();
      return base::Fail(base::ErrorCode::kTooLarge, request_.bytes->Cause(),
                        base::Cause::kTooLarge);
    }
    StoredPicture stored{.way = PictureWay::kAsItCame, .sha256 = {}};
    if (*stamped) {
      const std::string& bytes = (*stamped)->bytes;
      if (base::Result<void> written = imaging::RewritePictureFile(path_, bytes);
          !written) {
        file.Abandon();
        return written;
      }
      // Taken from the bytes as they are written, so that nothing reads the file back.
      if (request_.stored)
        stored = {WayOf((*stamped)->way), base::Sha256Hex(bytes), bytes.size()};
    }
    if (base::Result<void> committed = file.Commit(); !committed) return committed;
    stored.notes = notes;
    if (request_.stored) *request_.stored = std::move(stored);
    return {};
  }

 private:
  const PictureRequest request_;
  std::optional<base::FileReplacement> file_;  // its end removes an unfinished download
  const std::string path_;
  const std::shared_ptr<net::DownloadBody> body_;
};

}  // namespace

base::Result<std::unique_ptr<StagedPicture>> StagePictureFile(PictureRequest request) {
  // Today's reading makes a product's folder with its first file only; the legacy
  // reading made its folders up front.
  if (request.reading == Reading::kCurrent) {
    if (base::Result<void> made = MakeFolderFor(request.target); !made)
      return std::unexpected(made.error());
  }
  base::Result<base::FileReplacement> file =
      base::FileReplacement::Begin(request.target.native());
  if (!file) return std::unexpected(file.error());
  // Closed, so that the download can rewrite it by its path.
  if (base::Result<void> closed = file->Close(); !closed)
    return std::unexpected(closed.error());
  if (request.video)
    return std::make_unique<FileVideo>(std::move(request), std::move(*file));
  return std::make_unique<FilePicture>(std::move(request), std::move(*file));
}

}  // namespace harvest
