#include "base/version.h"

// Generated at build time into the build folder.
#include "base/version_values.h"

namespace base {

std::string_view Version() { return VELMAR_VERSION; }

std::string_view Revision() { return VELMAR_REVISION; }

std::string VersionLine(std::string_view program) {
  std::string line = std::string(program) + " " + std::string(Version());
  if (!Revision().empty()) line += " (git " + std::string(Revision()) + ")";
  return line;
}

}  // namespace base
