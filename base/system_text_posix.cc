#include "base/system_text.h"

namespace base {

// Linux file names are bytes; UTF-8 is the convention every desktop and terminal
// follows, so they are passed on unchanged.
std::string SystemTextToUtf8(std::string_view system_text) { return std::string(system_text); }

}  // namespace base
