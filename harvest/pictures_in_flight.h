// harvest/pictures_in_flight.h: the pictures of one product, several in flight at once.
// Up to `connections` downloads run together on the run's transfer loop; each finished
// download is stamped and put under its final name on the run's stamp queue; and the
// product hears of each picture strictly in page order, once it is stored and every
// earlier picture has been reported. Only the timing of the requests differs from one
// picture after the other: with one connection the requests come in page order, each
// after the previous download has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "harvest/host_breaker.h"
#include "harvest/retry_policy.h"
#include "harvest/staged_picture.h"
#include "harvest/stamp_queue.h"
#include "net/transfer_loop.h"

namespace harvest {

// Makes the staged picture for the index-th address. Runs on the product's thread.
using StagePicture =
    std::function<base::Result<std::unique_ptr<StagedPicture>>(std::size_t index)>;

// Told of a download that failed and starts again (`attempt`, 2 for the first retry)
// after `delay`, on the product's thread.
using ReportRetry = std::function<void(
    std::size_t index, int attempt, std::chrono::milliseconds delay, const base::Error&)>;

// Makes the index-th picture as a copy of the stored picture `source` (an earlier
// index), on the product's thread.
using CopyPicture =
    std::function<base::Result<void>(std::size_t index, std::size_t source)>;

// Called with each picture's outcome, in index order, on the product's thread.
using ReportPicture = std::function<void(std::size_t index, const base::Result<void>&)>;

struct PictureFlight {
  net::TransferLoop* loop = nullptr;
  StampQueue* stamps = nullptr;  // null: each picture is finished on the calling thread
  int connections = 4;  // downloads of this product in flight at once; at least 1
  net::TransferOptions transfer;
  // When it becomes true no further download starts and those in flight are
  // abandoned. May be null.
  const std::atomic<bool>* stop = nullptr;
  // Set by the stage callback for this product alone (the save folder out of room):
  // that picture and the later ones never start and are not reported, while those
  // already started end and are reported as usual. May be null.
  const std::atomic<bool>* halt = nullptr;
  // A download that fails in a way that may pass starts again, from an empty file,
  // after the policy's wait (or the wait its answer's Retry-After asked for); its retry
  // counts against `connections` as it runs. The default retries nothing.
  RetryPolicy retry;
  // Hears of every download's outcome by its host; a download whose host is down
  // fails without a request (HostBreaker::DownError) and is not retried. May be null.
  HostBreaker* hosts = nullptr;
  ReportRetry on_retry;  // may be empty
  CopyPicture copy;      // needed only for AddCopy
};

// When a picture whose download has ended is finished (stamped, counted in the
// product's bytes and put under its name).
enum class FinishTurn {
  // At once, on the stamp queue, whatever is still on its way before it.
  kAsDownloaded,
  // Only once every picture added before it has been reported, however early its
  // download ends: what it stores then counts after them, as if they had been fetched
  // one after the other. The product's video: its bytes could otherwise take the room
  // the product's byte bound leaves to the pictures planned before it, or not,
  // depending on which download ended first.
  kAfterEarlier,
};

// The pictures of one product on their way, added in page order. Add starts what the
// connections allow and returns at once, so the product may fetch its description page
// while its first pictures download; Finish then takes every outcome in. One thread
// (the product's) makes every call; the stage and report callbacks run on it too.
class PicturesInFlight {
 public:
  PicturesInFlight(const PictureFlight& flight, StagePicture stage, ReportPicture report);
  // Abandons what is still in flight and waits until nothing points at it any more.
  ~PicturesInFlight();
  PicturesInFlight(const PicturesInFlight&) = delete;
  PicturesInFlight& operator=(const PicturesInFlight&) = delete;

  // Appends pictures behind those added before; their indexes follow on. `deadline`,
  // when given, holds for these downloads in place of the flight's picture deadline.
  // A picture of FinishTurn::kAfterEarlier still waiting for its turn when the flight
  // stops, or halts before it, is dropped unfinished and not reported.
  void Add(const std::vector<std::string>& addresses,
           std::optional<net::TransferDeadline> deadline = std::nullopt,
           FinishTurn turn = FinishTurn::kAsDownloaded);
  // Appends a picture that is no download: once `source` (an index added before) has
  // been reported stored, `copy` makes this one, in its turn to be reported; when
  // `source` failed, this one fails the same way without a call. It takes no
  // connection, and its copy may set `halt` as a staging may.
  void AddCopy(std::size_t source);
  // Stores and reports every picture added. Returns once every download and stamping
  // it started has ended: true when every picture was reported, false when `stop` or
  // `halt` ended it early (the pictures from the first unreported one on are then not
  // reported; what was abandoned left no file behind). Call once, after the last Add.
  bool Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace harvest
