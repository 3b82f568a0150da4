// cli/arguments.h: the command line of velmar-harvest.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace cli {

inline constexpr char kUsage[] =
    "usage: velmar-harvest [--list FILE] [--mode main|desc|all] [--out DIR] [--caption "
    "TEXT]";

struct Arguments {
  bool help = false;
  bool version = false;
  std::string list;     // empty: the job list beside the executable
  int mode = 0;         // 0 main pictures, 1 description pictures, 2 all
  std::string out;      // empty: the images folder beside the executable
  std::string caption;  // GBK; empty with has_caption false: the built-in caption
  bool has_caption = false;
};

// Parses the arguments behind the program name. Both "--name value" and "--name=value"
// are taken. Fails with a message for the user on an unknown or incomplete argument,
// a bad mode, or a caption that is not UTF-8.
base::Result<Arguments> ParseArguments(const std::vector<std::string>& args);

}  // namespace cli
