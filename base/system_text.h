// base/system_text.h: the encoding of file-system paths and of the system's messages,
// and its one crossing to UTF-8. The engine keeps a path as the file system's bytes:
// UTF-8 on Linux, the ANSI code page on Windows (GBK on a Simplified-Chinese system).
// Error::detail is system text too: ASCII words around such paths, addresses and the
// system's descriptions. Texts of the marketplace and the user's captions are GBK and
// cross with text::AnsiToUtf8 instead; a field holds one or the other, never both.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `system_text` (a path, or an Error::detail) as UTF-8, for output. Linux: the bytes
// as they are (invalid UTF-8 is left for the writer to replace). Windows: converted
// from the ANSI code page. Any thread.
std::string SystemTextToUtf8(std::string_view system_text);

}  // namespace base
