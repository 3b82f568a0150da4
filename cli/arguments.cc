#include "cli/arguments.h"

#include <optional>
#include <string_view>

#include "text/code_page.h"

namespace cli {
namespace {

std::optional<int> ParseMode(std::string_view name) {
  if (name == "main") return 0;
  if (name == "desc") return 1;
  if (name == "all") return 2;
  return std::nullopt;
}

}  // namespace

base::Result<Arguments> ParseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('=');
        name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      continue;
    }
    if (name == "--version") {
      parsed.version = true;
      continue;
    }
    if (name != "--list" && name != "--mode" && name != "--out" && name != "--caption") {
      return base::Fail(base::ErrorCode::kInvalidArgument,
                        "unknown argument: " + args[i]);
    }
    if (!value) {
      if (i + 1 == args.size()) {
        return base::Fail(base::ErrorCode::kInvalidArgument, name + " needs a value");
      }
      value = args[++i];
    }
    if (value->empty() && name != "--caption") {
      return base::Fail(base::ErrorCode::kInvalidArgument, name + " needs a value");
    }
    if (name == "--list") {
      parsed.list = *value;
    } else if (name == "--out") {
      parsed.out = *value;
    } else if (name == "--mode") {
      const std::optional<int> mode = ParseMode(*value);
      if (!mode) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--mode must be main, desc or all, not " + *value);
      }
      parsed.mode = *mode;
    } else {
      parsed.caption = text::Utf8ToAnsi(*value);
      if (parsed.caption.empty() && !value->empty()) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--caption must be UTF-8 text");
      }
      parsed.has_caption = true;
    }
  }
  return parsed;
}

}  // namespace cli
