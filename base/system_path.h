// base/system_path.h: a path as the file system names it, kept apart from texts.
//
// Every text inside the engine is UTF-8 (the legacy reading's GBK stays at its own
// edges, text/code_page.h). A path is no text: it is the file system's own form, and
// base's file functions take it as SystemPath::native():
// - Linux: the bytes of the names, as the kernel keeps them. Desktops write UTF-8, but
//   nothing makes a name so; its bytes go to the system unchanged either way.
// - Windows: UTF-16, held here as UTF-8 and turned into UTF-16 by the Windows seams,
//   which call the wide functions (base/wide_path.h). Any Unicode name works whatever
//   the ANSI code page, and no byte of a name is taken for "\".
// A path becomes a text only through ToUtf8, to be shown; a text names a path only
// through FromUtf8. std::filesystem takes a path as fs(), never as a narrow string,
// which the Windows C++ library would read in the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class SystemPath {
 public:
  SystemPath() = default;

  // The path a person typed or chose, or the program put together, given as UTF-8.
  static SystemPath FromUtf8(std::string_view utf8);
  // The file system's own form, as native() gives it and base's functions return it.
  static SystemPath FromNative(std::string native);
  // What std::filesystem returns, in the same form.
  static SystemPath FromFs(const std::filesystem::path& path);

  const std::string& native() const { return native_; }
  bool empty() const { return native_.empty(); }

  // The path to show in a log line, an event, a CSV cell or a dialog. A name that is
  // not UTF-8 (Linux bytes of another locale) keeps its bytes, which each display
  // replaces as it must (JSON, Qt and terminals show U+FFFD).
  std::string ToUtf8() const { return native_; }

  // The path for std::filesystem.
  std::filesystem::path fs() const;

  // This path followed by `utf8`: a name, or names with "/" between them.
  SystemPath operator+(std::string_view utf8) const;

  bool operator==(const SystemPath&) const = default;

 private:
  explicit SystemPath(std::string native) : native_(std::move(native)) {}
  std::string native_;
};

// `native` (a path as base's functions take it) for std::filesystem.
std::filesystem::path FsPath(std::string_view native);

}  // namespace base
