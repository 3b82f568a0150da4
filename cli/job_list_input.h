// cli/job_list_input.h: where velmar-harvest's job list comes from: product addresses
// given as arguments, standard input ("--list -"), or a file.
#pragma once

#include <istream>
#include <string>

#include "base/result.h"
#include "cli/arguments.h"
#include "harvest/job_list.h"

namespace cli {

// The addresses of `args` when it names any (UTF-8; GBK for the legacy reading, as its
// lines are), else the lines of `in` when args.list is "-", else the file at `path`,
// each read as harvest::LoadJobList reads a file for args' reading. Fails as LoadJobList
// does, with kIo when standard input cannot be read and kTooLarge when it holds more
// than harvest::kMaxJobListBytes (read no further) or harvest::kMaxJobListLines.
base::Result<harvest::UrlList> ReadJobList(const Arguments& args, const std::string& path,
                                           std::istream& in);

}  // namespace cli
