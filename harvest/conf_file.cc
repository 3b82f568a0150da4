#include "harvest/conf_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/read_file.h"
#include "base/system_path.h"
#include "base/user_folders.h"
#include "text/append_utf8.h"
#include "text/trim_blanks.h"

namespace harvest {
namespace {

// The window writes a few hundred bytes; a larger file is no settings file of ours.
constexpr std::uint64_t kMaxConfBytes = 1 << 20;

// The -1 for anything else is what ends the digit loop of a "\x" escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::map<std::string, std::string> ValuesOf(std::map<std::string, ConfEntry> entries) {
  std::map<std::string, std::string> values;
  for (auto& [key, entry] : entries) values.emplace(key, std::move(entry.value));
  return values;
}

}  // namespace

std::string DefaultSettingsPath() { return base::UserSettingsFile("velmar"); }

std::string UnescapeConfValue(std::string_view written) {
  written = text::TrimBlanks(written);
  // Letters that stand for control characters behind a backslash, each followed by
  // the character.
  constexpr std::string_view kControls = "a\ab\bf\fn\nr\rt\tv\v";
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    // Quotes only keep blanks and separators inside the value; they are no part of it.
    if (c == '"') continue;
    if (c != '\\' || i + 1 == written.size()) {
      out += c;
      continue;
    }
    const char escaped = written[++i];
    if (const std::size_t control = kControls.find(escaped);
        control != std::string_view::npos && control % 2 == 0) {
      out += kControls[control + 1];
    } else if (escaped == 'x') {
      // Up to four hex digits: a UTF-16 unit, as the writer escapes control characters.
      char32_t unit = 0;
      for (int digits = 0;
           digits < 4 && i + 1 < written.size() && HexDigit(written[i + 1]) >= 0; ++digits) {
        unit = unit * 16 + HexDigit(written[++i]);
      }
      text::AppendUtf8(unit, out);
    } else if (escaped >= '0' && escaped <= '7') {
      char32_t value = escaped - '0';
      for (int digits = 1; digits < 3 && i + 1 < written.size() && written[i + 1] >= '0' &&
                           written[i + 1] <= '7';
           ++digits) {
        value = value * 8 + (written[++i] - '0');
      }
      text::AppendUtf8(value, out);
    } else if (escaped != '\n') {  // a backslash at the line's end continues it
      out += escaped;  // \" \' \\ \? and anything else stand for themselves
    }
  }
  if (out.starts_with("@@")) out.erase(0, 1);
  return out;
}

std::map<std::string, ConfEntry> ParseConfEntries(std::string_view content) {
  std::map<std::string, ConfEntry> values;
  std::string group;
  std::size_t start = 0;
  std::size_t line_number = 0;
  while (start < content.size()) {
    ++line_number;
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = text::TrimBlanks(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key(text::TrimBlanks(line.substr(0, equals)));
    const std::string full_key =
        group.empty() || group == "General" ? key : group + "/" + key;
    values[full_key] = {UnescapeConfValue(line.substr(equals + 1)), line_number};
  }
  return values;
}

void InFileOrder(std::vector<SettingProblem>& problems) {
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const SettingProblem& a, const SettingProblem& b) { return a.line < b.line; });
}

std::map<std::string, std::string> ParseConfText(std::string_view content) {
  return ValuesOf(ParseConfEntries(content));
}

base::Result<std::map<std::string, ConfEntry>> ReadConfEntries(const std::string& path) {
  std::error_code error;
  // The null device is the usual way to ask for no settings at all.
  if (path == "/dev/null" ||
      (!std::filesystem::exists(base::FsPath(path), error) && !error))
    return std::map<std::string, ConfEntry>();
  base::Result<std::string> content = base::ReadFile(path, kMaxConfBytes);
  if (!content) return std::unexpected(content.error());
  return ParseConfEntries(*content);
}

base::Result<std::map<std::string, std::string>> ReadConfFile(const std::string& path) {
  base::Result<std::map<std::string, ConfEntry>> entries = ReadConfEntries(path);
  if (!entries) return std::unexpected(entries.error());
  return ValuesOf(std::move(*entries));
}

}  // namespace harvest
