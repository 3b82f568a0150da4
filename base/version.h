// base/version.h: which Velmar this is: the version of the release and the source
// revision it was built from.
#pragma once

#include <string>
#include <string_view>

namespace base {

// "1.1.0": the project's version, as the build states it.
std::string_view Version();

// The git revision of the build's sources ("1cf5ac1e2f3a", with "-dirty" when they held
// uncommitted changes); empty when the sources were not a git checkout.
std::string_view Revision();

// The one line both programs print for --version: "velmar-harvest 1.1.0 (git
// 1cf5ac1e2f3a)", or "velmar-harvest 1.1.0" without a revision.
std::string VersionLine(std::string_view program);

}  // namespace base
