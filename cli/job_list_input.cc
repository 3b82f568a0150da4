#include "cli/job_list_input.h"

#include <string>

#include "text/code_page.h"

namespace cli {

base::Result<harvest::UrlList> ReadJobList(const Arguments& args, const std::string& path,
                                           std::istream& in) {
  const harvest::Reading reading =
      args.legacy ? harvest::Reading::kLegacy : harvest::Reading::kCurrent;
  if (!args.addresses.empty()) {
    harvest::UrlList list;
    // The legacy reading's list is GBK, as its file is.
    for (const std::string& address : args.addresses)
      list.push_back(args.legacy ? text::Utf8ToAnsi(address) : address);
    return list;
  }
  if (args.list != "-") return harvest::LoadJobList(path, reading);
  // The same bound as a file's, read a piece at a time: a pipe tells no size first.
  std::string bytes;
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > harvest::kMaxJobListBytes) {
      return base::Fail(base::ErrorCode::kTooLarge,
                        "the job list from standard input is larger than " +
                            std::to_string(harvest::kMaxJobListBytes) + " bytes",
                        base::Cause::kTooLarge);
    }
  }
  if (in.bad())
    return base::Fail(base::ErrorCode::kIo,
                      "cannot read the job list from standard input");
  base::Result<harvest::UrlList> list = harvest::JobListLines(bytes, reading);
  if (!list) {
    return base::Fail(list.error().code,
                      "the job list from standard input " + list.error().detail,
                      list.error().cause);
  }
  return list;
}

}  // namespace cli
