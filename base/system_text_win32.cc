/*
 * Converts from the ANSI code page to UTF-8 by way of UTF-16, and hands the input back unchanged
 * when either step yields nothing.
 */
#include <windows.h>

#include <climits>

#include "base/system_text.h"
#include "base/wide_path.h"

namespace base {

std::string SystemTextToUtf8(std::string_view system_text) {
  const std::wstring wide = WidePath(system_text);
  if (wide.empty() || wide.size() > INT_MAX) return std::string(system_text);
  const int size = static_cast<int>(wide.size());
  // This call only measures. The size is passed explicitly, so the length counts no terminating
  // null.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string(system_text);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace base
