// base/windows_error.h: a Windows failure (GetLastError) as the engine's Error, worded
// as on Linux where the C runtime knows the matching errno value ("No such file or
// directory", "Permission denied", "File exists", ...), so messages and the tests
// that read them are the same on both systems. Built on Windows only.
#pragma once

#include <string>

#include "base/result.h"

namespace base {

// kIo with the detail "<context>: <description>". Codes without an errno value are
// described by the system, in its language, as UTF-8. Any thread.
Error WindowsError(const std::string& context, unsigned long code);

}  // namespace base
