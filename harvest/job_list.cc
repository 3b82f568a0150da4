#include "harvest/job_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/open_file.h"
#include "base/read_file.h"
#include "base/system_error.h"
#include "base/system_path.h"
#include "harvest/texts.h"
#include "text/append_utf8.h"
#include "text/code_page.h"
#include "text/normalize_lines.h"

namespace harvest {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// base::ReadFile words its failure "cannot open <path>: <cause>"; the job list's
// message gives the path first in its own words, then the cause alone.
std::string CauseOf(const std::string& detail, const std::string& path) {
  const std::size_t at = detail.find(path + ": ");
  return at == std::string::npos ? detail : detail.substr(at + path.size() + 2);
}

// fopen's errno, where a folder stands at `path`: Windows' C runtime answers EACCES
// for it, Linux EISDIR; both name the real cause.
int OpenError(const std::string& path, int error) {
  std::error_code ignored;
  if (error == EACCES && std::filesystem::is_directory(base::FsPath(path), ignored))
    return EISDIR;
  return error;
}

// UTF-16 after its byte-order mark as UTF-8 behind a UTF-8 one; a unit that is half a
// pair, or a last odd byte, becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool little_endian) {
  std::string out(kUtf8Mark);
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return little_endian ? char32_t(second) << 8 | first : char32_t(first) << 8 | second;
  };
  std::size_t at = 2;
  for (; at + 1 < bytes.size(); at += 2) {
    char32_t code_point = unit(at);
    if (code_point >= 0xD800 && code_point <= 0xDBFF && at + 3 < bytes.size() &&
        unit(at + 2) >= 0xDC00 && unit(at + 2) <= 0xDFFF) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      code_point = 0xFFFD;
    }
    text::AppendUtf8(code_point, out);
  }
  if (at < bytes.size()) text::AppendUtf8(0xFFFD, out);
  return out;
}

}  // namespace

ListEncoding JobListEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return ListEncoding::kUtf8Bom;
  return text::IsUtf8(bytes) ? ListEncoding::kUtf8 : ListEncoding::kGbk;
}

base::Result<UrlList> JobListLines(std::string_view bytes, Reading reading) {
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    decoded = Utf16ToUtf8(bytes, bytes[0] == '\xFF');
    // The legacy reading's lines are GBK, whatever the file was saved in.
    if (reading == Reading::kLegacy)
      decoded = text::Utf8ToAnsi(std::string_view(decoded).substr(kUtf8Mark.size()));
    bytes = decoded;
  }
  if (reading == Reading::kCurrent) {
    switch (JobListEncoding(bytes)) {
      case ListEncoding::kUtf8Bom:
        bytes.remove_prefix(kUtf8Mark.size());
        break;
      case ListEncoding::kUtf8:
        break;
      case ListEncoding::kGbk:
        decoded = text::AnsiToUtf8(bytes);
        bytes = decoded;
        break;
    }
  }
  const std::vector<std::string_view> lines = text::CutLines(bytes, text::AtNul::kKeep);
  if (lines.size() > kMaxJobListLines) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "holds more than " + std::to_string(kMaxJobListLines) + " lines",
                      base::Cause::kTooLarge);
  }
  return UrlList(lines.begin(), lines.end());
}

base::Result<UrlList> LoadJobList(const std::string& path, Reading reading) {
  base::Result<std::string> bytes = base::ReadFile(path, kMaxJobListBytes);
  if (!bytes) {
    return base::Fail(
        base::ErrorCode::kIo,
        "Cannot open file \"" + path + "\". " + CauseOf(bytes.error().detail, path),
        bytes.error().cause);
  }
  base::Result<UrlList> list = JobListLines(*bytes, reading);
  if (!list) {
    return base::Fail(list.error().code,
                      "The job list \"" + path + "\" " + list.error().detail,
                      list.error().cause);
  }
  return list;
}

std::vector<std::size_t> TakeProductLines(UrlList& list, Reading reading) {
  std::vector<std::size_t> products;
  products.reserve(list.size());
  if (reading == Reading::kLegacy) {
    for (std::size_t i = 0; i < list.size(); ++i) products.push_back(i);
    return products;
  }
  if (!list.empty() && list[0].starts_with(kUtf8Mark)) list[0].erase(0, kUtf8Mark.size());
  // The hint as File > New writes it and, in a list that came in undecoded, as earlier
  // versions wrote it.
  const std::string_view hint = UserTexts().job_list_hint;
  const std::string_view gbk_hint = GbkTexts().job_list_hint;
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string_view line = list[i];
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    if (line == hint || line == gbk_hint || !seen.insert(line).second) continue;
    products.push_back(i);
  }
  return products;
}

base::Result<void> SaveTextFile(const std::string& path, std::string_view text) {
  std::string bytes;
  for (std::string_view line : text::CutLines(text)) {
    bytes.append(line);
    bytes.append("\r\n");
  }
  errno = 0;
  std::FILE* file = base::OpenFile(path, "wb");
  if (file == nullptr) {
    const int error = OpenError(path, errno);
    return base::Fail(
        base::ErrorCode::kIo,
        "Cannot create file \"" + path + "\". " + base::SystemErrorText(error),
        base::CauseOfErrno(error));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written) {
    return base::Fail(base::ErrorCode::kIo,
                      "Cannot create file \"" + path + "\". " +
                          base::SystemErrorText(write_error ? write_error : EIO),
                      base::CauseOfErrno(write_error ? write_error : EIO));
  }
  return {};
}

}  // namespace harvest
