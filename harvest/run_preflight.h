// harvest/run_preflight.h: the checks a run passes before anything starts, made alike
// by the window and velmar-harvest: the job list reads, the caption's logo reads, the
// cookies file reads, the save folder can be made. They come in that order, and the
// folder, the only thing made, comes last, so that a run that cannot start makes
// nothing.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "harvest/caption_settings.h"
#include "harvest/job_list.h"
#include "harvest/run.h"

namespace harvest {

// What a preflight checks beyond the request itself.
struct Preflight {
  // Reads the job list; empty: LoadJobList(request.job_list_path).
  std::function<base::Result<UrlList>()> read_job_list;
  // The current reading's caption, made into request.caption_style; none: the request's
  // style stays as it is.
  std::optional<CaptionSettings> caption;
  // The cookies file for request.transfer.cookies; empty: none.
  std::string cookies_file;
  // false: a cookies file that is not there or does not read leaves the run without
  // cookies (the window's imported file); true: it stops the run (--cookies).
  bool cookies_required = true;
  // false: the save folder is not made (a dry run).
  bool make_folder = true;
};

// The check that failed, and its error as the lower layer gave it.
enum class PreflightStep { kJobList, kCaption, kCookies, kSaveFolder };
struct PreflightFailure {
  PreflightStep step;
  base::Error error;
};

// Fills request.job_list, request.caption_style and request.transfer.cookies, and
// makes request.save_folder; stops at the first check that fails. On the caller's
// thread.
std::expected<void, PreflightFailure> PreflightRun(const Preflight& preflight,
                                                   RunRequest& request);

}  // namespace harvest
