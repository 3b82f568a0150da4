#include "cli/job_list_input.h"

#include <iterator>

#include "text/code_page.h"
#include "text/normalize_lines.h"

namespace cli {

base::Result<harvest::UrlList> ReadJobList(const Arguments& args, const std::string& path,
                                           std::istream& in) {
  if (!args.addresses.empty()) {
    harvest::UrlList list;
    for (const std::string& address : args.addresses)
      list.push_back(text::Utf8ToAnsi(address));
    return list;
  }
  if (args.list != "-") return harvest::LoadJobList(path);
  const std::string bytes{std::istreambuf_iterator<char>(in),
                          std::istreambuf_iterator<char>()};
  if (in.bad())
    return base::Fail(base::ErrorCode::kIo,
                      "cannot read the job list from standard input");
  harvest::UrlList list;
  for (std::string_view line : text::CutLines(bytes)) list.emplace_back(line);
  return list;
}

}  // namespace cli
