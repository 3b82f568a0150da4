// <windows.h> first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "base/wide_path.h"
#include "cli/console.h"

namespace cli {
namespace {

std::string Utf8(const wchar_t* wide) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

UINT saved_output_code_page = 0;

void RestoreCodePage() { SetConsoleOutputCP(saved_output_code_page); }

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // argv holds the ANSI code page's bytes, in which a character the code page lacks
  // has already become "?".
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = base::WidePath(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (wide.empty() || length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (got == 0 || got >= length) return path;
  full.resize(got);
  return base::NarrowPath(full);
}

void PrepareConsole() {
  // The C runtime's multibyte functions follow the ANSI code page only with the user's
  // locale; in the "C" locale they take each byte for a character of its own. The
  // engine's paths never pass through them (base/system_path.h), but a library's
  // narrow text may.
  std::setlocale(LC_CTYPE, "");
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // cmd.exe and PowerShell keep the console's code page after the program; the
  // user's is put back.
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
    saved_output_code_page = GetConsoleOutputCP();
    if (saved_output_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
      std::atexit(RestoreCodePage);
  }
}

bool OutputIsTerminal() {
  return IsConsole(STD_OUTPUT_HANDLE) && IsConsole(STD_ERROR_HANDLE);
}

}  // namespace cli
