#include "cli/job_list_input.h"

#include <iterator>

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
  const std::string bytes{std::istreambuf_iterator<char>(in),
                          std::istreambuf_iterator<char>()};
  if (in.bad())
    return base::Fail(base::ErrorCode::kIo,
                      "cannot read the job list from standard input");
  return harvest::JobListLines(bytes, reading);
}

}  // namespace cli
