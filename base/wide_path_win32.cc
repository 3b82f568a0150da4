#include <windows.h>

#include <climits>
#include <string>

#include "base/wide_path.h"

namespace base {

std::wstring WidePath(std::string_view ansi) {
  if (ansi.empty() || ansi.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(ansi.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length);
  return wide;
}

std::string AnsiPath(std::wstring_view wide, bool* lossy) {
  if (lossy) *lossy = false;
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(wide.size());
  // No best fit: a look-alike character would name another file.
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  const int length =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string ansi(static_cast<std::size_t>(length), '\0');
  BOOL used_default = FALSE;
  // CP_UTF8 (a system set to UTF-8 for its ANSI code page) takes no default-character
  // flag: it cannot lose a character, only meet a lone surrogate.
  const bool utf8 = GetACP() == CP_UTF8;
  WideCharToMultiByte(CP_ACP, utf8 ? 0 : flags, wide.data(), size, ansi.data(), length,
                      nullptr, utf8 ? nullptr : &used_default);
  if (lossy) *lossy = used_default != FALSE;
  return ansi;
}

}  // namespace base
