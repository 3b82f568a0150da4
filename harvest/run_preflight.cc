/*
 * Each check writes its result into the caller's request as soon as it passes, and the first error
 * returns at once with its step. After a failure the request therefore still holds what the
 * earlier checks filled in.
 */
#include "harvest/run_preflight.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/ensure_folder.h"
#include "base/system_path.h"
#include "net/loaded_cookies.h"

namespace harvest {
namespace {

std::unexpected<PreflightFailure> Failed(PreflightStep step, base::Error error) {
  return std::unexpected(PreflightFailure{.step = step, .error = std::move(error)});
}

}  // namespace

std::expected<void, PreflightFailure> PreflightRun(const Preflight& preflight,
                                                   RunRequest& request) {
  // A reader that is set takes the place of job_list_path, which is then not looked at.
  base::Result<UrlList> list =
      preflight.read_job_list
          ? preflight.read_job_list()
          : LoadJobList(request.job_list_path.native(), request.reading);
  if (!list) return Failed(PreflightStep::kJobList, list.error());
  request.job_list = std::move(*list);

  if (preflight.caption) {
    base::Result<std::shared_ptr<const imaging::CaptionStyle>> style =
        MakeCaptionStyle(*preflight.caption);
    if (!style) return Failed(PreflightStep::kCaption, style.error());
    request.caption_style = std::move(*style);
  }

  if (!preflight.cookies_file.empty()) {
    // With the error code, a path that cannot be examined counts as no file instead of throwing. A
    // required file skips this test, so that Read supplies the error to report.
    std::error_code error;
    // Read once for the run: every transfer and the browser share what was read.
    if (preflight.cookies_required ||
        std::filesystem::is_regular_file(base::FsPath(preflight.cookies_file), error)) {
      base::Result<std::shared_ptr<const net::LoadedCookies>> cookies =
          net::LoadedCookies::Read(preflight.cookies_file);
      // An optional file that does not read falls through here, and request.transfer.cookies stays
      // as the caller left it.
      if (cookies) {
        request.transfer.cookies = std::move(*cookies);
      } else if (preflight.cookies_required) {
        return Failed(PreflightStep::kCookies, cookies.error());
      }
    }
  }

  if (preflight.make_folder) {
    if (base::Result<void> made = base::MakeFolder(request.save_folder.native()); !made)
      return Failed(PreflightStep::kSaveFolder, made.error());
  }
  return {};
}

}  // namespace harvest
