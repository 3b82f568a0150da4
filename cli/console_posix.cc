#include <unistd.h>

#include "cli/console.h"

namespace cli {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string PathArgument(const std::string& utf8) { return utf8; }

void PrepareConsole() {}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace cli
