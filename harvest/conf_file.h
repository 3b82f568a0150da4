// harvest/conf_file.h: velmar.conf, the settings the window keeps between starts, read
// without the window's toolkit so that the command line starts from the same
// settings. The window writes it (an INI file: "[group]" lines, then "key=value"
// lines; values quoted when they hold separators or blanks at their ends, with
// backslash escapes, UTF-8 bytes as they are, "@@" for a leading "@").
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace harvest {

// The user's settings file, the window's and the command line's alike:
// base::UserSettingsFile("velmar") (velmar.conf; velmar.ini on Windows). Empty when
// the environment names no home. Any thread.
std::string DefaultSettingsPath();

// The file's values by "group/key" ("key" alone for the [General] group), unescaped,
// UTF-8 as written. A missing file, and /dev/null, give no values; lines that are no "key=value" are
// passed over. Fails as base::ReadFile does (kIo, the detail naming the path and the
// cause) when something stands at `path` that is no regular file or cannot be read,
// kTooLarge past 1 MiB. Never waits on a named pipe. Any thread.
base::Result<std::map<std::string, std::string>> ReadConfFile(const std::string& path);

// The values of `content`, a settings file's bytes, as ReadConfFile gives them.
std::map<std::string, std::string> ParseConfText(std::string_view content);

// One value of a settings file and where it stands, so that a bad one can be pointed
// at: `line` is 1-based (0 for a value that came from no file).
struct ConfEntry {
  std::string value;
  std::size_t line = 0;
  bool operator==(const ConfEntry&) const = default;
};

// A value of a settings file that could not be used, as a group's reader names it.
struct SettingProblem {
  std::string key;    // without its group: "opacity"
  std::size_t line;   // as ConfEntry's
  std::string value;  // as written
  // What is wrong and what is allowed: the setter's sentence for the seller (UTF-8),
  // its code kInvalidArgument.
  base::Error error;
};

// Sorts `problems` by their line, those of one line (none) in the order given.
void InFileOrder(std::vector<SettingProblem>& problems);

// As ParseConfText and ReadConfFile, each value with its line; of a key written twice
// the last one counts, as it does there.
std::map<std::string, ConfEntry> ParseConfEntries(std::string_view content);
base::Result<std::map<std::string, ConfEntry>> ReadConfEntries(const std::string& path);

// One value as written behind "key=", unescaped (see above).
std::string UnescapeConfValue(std::string_view written);

}  // namespace harvest
