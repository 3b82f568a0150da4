// harvest/staged_picture.h: one picture of a product between its download and its
// final name. The download goes into one temporary file beside the target (named by
// base::FileReplacement's temporary-name rule); the stamping reads that file, writes
// the stamped picture back into it, and one rename then puts it under the final name.
// So a final name only ever holds a picture this program has finished, a failed
// download leaves the file an earlier run stored exactly as it was, and a process that
// ends meanwhile leaves at most that one temporary file per picture in flight.
// Today's reading downloads a picture into memory while the process's bound allows
// (net/download_body.h), so that the temporary file is written once, with the stored
// picture, and read never; a download that spills goes through the file as above.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/system_path.h"
#include "harvest/harvest_target.h"
#include "harvest/product_bytes.h"
#include "harvest/run_events.h"
#include "imaging/caption_style.h"
#include "imaging/stamp_caption.h"
#include "net/download_body.h"

namespace harvest {

// One picture on its way to its final name; made before its download, so a picture
// that cannot even be started fails without a request. The two steps may run on
// different threads, one after the other.
class StagedPicture {
 public:
  // Discards what the download left unless Finish has succeeded.
  virtual ~StagedPicture() = default;
  // The file the download writes (closed, existing, empty until then).
  virtual const std::string& download_path() const = 0;
  // Where the download puts the body while its memory allows, before the file; null:
  // the file alone. The picture keeps it too.
  virtual std::shared_ptr<net::DownloadBody> download_body() const { return nullptr; }
  // After a whole download: stamps the file and puts it under its final name. On a
  // failure nothing of this picture stays behind. Runs on a stamp-queue worker.
  virtual base::Result<void> Finish() = 0;
};

// What Finish tells of a picture it stored.
struct StoredPicture {
  PictureWay way = PictureWay::kReencoded;
  std::string sha256;  // the stored file's digest; empty when not taken on the way
  std::uint64_t size = 0;  // the stored file's bytes, with sha256
  imaging::StampNotes notes{};  // what the current reading's stamping noted
};

struct PictureRequest {
  base::SystemPath target;  // the final path
  std::string caption;      // the legacy caption; the legacy reading stamps its GBK form
  Reading reading = Reading::kCurrent;
  // The current reading's caption; null: `caption` in imaging::DefaultCaptionStyle.
  std::shared_ptr<const imaging::CaptionStyle> style = nullptr;
  // The product's byte bound, which outlives the picture; null: none.
  ProductBytes* bytes = nullptr;
  // The current reading's shape and file-size cap (imaging::StampOptions); the legacy
  // reading ignores them.
  imaging::PictureShape shape{};
  std::uint64_t max_file_bytes = 0;
  // When set, a Finish that succeeds fills it in on its own thread before it returns;
  // it must outlive the picture.
  StoredPicture* stored = nullptr;
  // The product's video: stored as it came, never stamped, once it shows to be an MP4.
  bool video = false;
  // What the current reading's pictures hold in memory as they download; it must
  // outlive the picture. A video and the legacy reading's pictures go to the file.
  net::BodyMemory* memory = &net::BodyMemory::Shared();
};

// The staged picture of `request`: its temporary file made, empty and closed. With
// Reading::kCurrent the target's folder is made first when it is missing; fails with
// kIo when the folder cannot be made (or, legacy, does not exist) or may not be written.
//
// Its Finish: the picture is read by its bytes (JPEG, PNG, GIF, WebP, AVIF). With
// Reading::kCurrent it is stored as a stamped JPEG, or not at all: a download that
// cannot be stamped (an HTML error page, gzip, an empty or cut-short body, a picture
// past the bounds) fails with the stamper's Error, whose detail says why, and the
// target keeps what an earlier run stored there, or stays absent. With
// Reading::kLegacy only JPEGs are stamped, and a whole picture that cannot be stamped
// (another format, a CMYK JPEG, one past the bounds) is stored as it came; what is no
// whole picture fails as in the current reading (kDecode), the target untouched. Fails
// with kTooLarge, the target untouched, when the picture as it would be stored does not
// fit under request.bytes, or when request.bytes is reached already (then without
// decoding it; the detail ProductBytes::Cause either way), or when memory runs short;
// kIo when the temporary cannot be read or rewritten or the target cannot be replaced.
// The temporary file is removed on every failure.
//
// A video's Finish stores the download as it came when it is an MP4 (its first box is
// "ftyp"); it fails with kDecode, the target untouched, for an HLS playlist
// (Cause::kHlsOnly) and for anything else (Cause::kNotAVideo: an HTML page, an empty
// body), and with kTooLarge as a picture does.
base::Result<std::unique_ptr<StagedPicture>> StagePictureFile(PictureRequest request);

}  // namespace harvest
