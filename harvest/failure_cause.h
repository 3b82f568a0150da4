// harvest/failure_cause.h: the one table of causes: each code's stable identifier, the
// seller's words and the command line's English. A code is set where the failure
// happens (base/cause.h); the log, the window, the CSV, the events and stderr all take
// their cause from it.
#pragma once

#include <string>
#include <string_view>

#include "base/cause.h"
#include "harvest/run_events.h"

namespace harvest {

// The code's identifier for files and events: "http-404", "no-space", "robot-check",
// "timed-out", ... Stable across versions. Any thread.
std::string CauseId(base::CauseCode code);

// The cause in the seller's words, in Chinese, with what to
// do where there is something to do. kOther names `detail` as it is, after a general
// text; the other codes leave it out. Any thread.
std::string FailureCause(base::CauseCode code, std::string_view detail);

// The seller's words for why a product was not harvested whole: FailureCause of its
// code and detail, but for a product the run's stop ended, what it stored by then.
// Any thread.
std::string ItemCause(const ItemEnded& end);

// The cause in a few English words for the command line's stderr ("the server answered
// HTTP 404", "no space left on the disk"). Any thread.
std::string CauseInEnglish(base::CauseCode code);

// What the command line says behind a failure's detail: " [<identifier>: <English>]",
// or nothing for kOther, whose detail is all there is. Any thread.
std::string CommandLineCause(base::CauseCode code);

}  // namespace harvest
