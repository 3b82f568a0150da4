/*
 * Converts paths between UTF-8 and UTF-16. Each conversion calls Windows once without a buffer to
 * learn the length, then again to fill a string of exactly that size. Empty input and a failed
 * length query both give an empty string.
 */
#include <windows.h>

#include <climits>
#include <string>

#include "base/wide_path.h"

namespace base {

std::wstring WidePath(std::string_view path) {
  // Windows takes the length as an int and reports a length of zero as an error, so both cases are
  // settled before the cast.
  if (path.empty() || path.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), length);
  return wide;
}

std::string NarrowPath(std::wstring_view wide, bool* lossy) {
  // Cleared before the early returns, so the caller's flag is set on every path.
  if (lossy) *lossy = false;
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(wide.size());
  // Asked first with WC_ERR_INVALID_CHARS, which fails on a lone surrogate only.
  if (lossy && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                                   nullptr, 0, nullptr, nullptr) <= 0)
    *lossy = true;
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace base
