/*
 * Passes arguments and output through unchanged, as the terminal is taken to use UTF-8.
 */
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "cli/console.h"

namespace cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string FullPath(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path full = std::filesystem::absolute(path, ignored);
  // absolute() returns an empty path on failure, so the path given is used.
  return full.empty() ? path : full.string();
}

void PrepareConsole() {}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0;
}

}  // namespace cli
