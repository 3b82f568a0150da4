#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/matcher.h"

namespace text {
namespace {

// The whole match and 99 groups. A match that needs more pairs than this reports 0,
// which counts as no match.
constexpr std::uint32_t kOffsetPairs = 100;

// The JIT's own stack. Its default of 32 KiB makes deep backtracking give up where the
// interpreter (bounded by its 20 MB heap) would not; the memory is taken as used.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

// What "." refuses with PCRE2_NEWLINE_ANY and no UTF mode.
constexpr std::string_view kNewlineBytes = "\n\v\f\r\x85";

bool IsNewline(char c) { return kNewlineBytes.find(c) != std::string_view::npos; }

// A pattern opening(.*?)closing. A match of it lies within one line: an opening at s
// matches exactly when a closing begins at or after s + opening size and ends before
// the line's end. The interpreter tries every opening of a line up to the line's end,
// which is quadratic in a line of many openings and no closing.
struct LazySpan {
  std::string opening;
  std::string closing;
  std::string closing_any;  // 1 where the closing has "." (any byte but a newline)

  bool ClosesAt(std::string_view subject, std::size_t at) const {
    for (std::size_t i = 0; i < closing.size(); ++i) {
      const char c = subject[at + i];
      if (closing_any[i] ? IsNewline(c) : c != closing[i]) return false;
    }
    return true;
  }
};

// Plain bytes and escaped punctuation, and "." only where `dot_allowed`; nothing that
// could match a newline. False for any other syntax: such patterns are left to the
// library alone.
bool ReadPlain(std::string_view part, bool dot_allowed, std::string& bytes,
               std::string& any) {
  static constexpr std::string_view kMeta = "\\^$.[]|()?*+{}";
  for (std::size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    bool wildcard = false;
    if (c == '\\') {
      if (++i == part.size()) return false;
      c = part[i];
      const auto byte = static_cast<unsigned char>(c);
      const bool punctuation = byte > 0x20 && byte < 0x7f && !(c >= '0' && c <= '9') &&
                               !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z');
      if (!punctuation) return false;
    } else if (c == '.' && dot_allowed) {
      wildcard = true;
    } else if (kMeta.find(c) != std::string_view::npos) {
      return false;
    }
    if (IsNewline(c)) return false;
    bytes += c;
    any += wildcard ? '\1' : '\0';
  }
  return true;
}

std::optional<LazySpan> ReadLazySpan(std::string_view pattern) {
  static constexpr std::string_view kGroup = "(.*?)";
  const std::size_t group = pattern.find(kGroup);
  if (group == std::string_view::npos) return std::nullopt;
  LazySpan span;
  std::string opening_any;
  if (!ReadPlain(pattern.substr(0, group), false, span.opening, opening_any) ||
      !ReadPlain(pattern.substr(group + kGroup.size()), true, span.closing,
                 span.closing_any) ||
      span.opening.empty() || span.closing.empty()) {
    return std::nullopt;
  }
  return span;
}

}  // namespace

struct Matcher::Impl {
  Impl()
      : tables(pcre2_maketables(nullptr)),
        compile_context(pcre2_compile_context_create(nullptr)),
        match_context(pcre2_match_context_create(nullptr)),
        jit_stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)),
        match_data(pcre2_match_data_create(kOffsetPairs, nullptr)) {
    pcre2_set_character_tables(compile_context, tables);
    pcre2_set_newline(compile_context, PCRE2_NEWLINE_ANY);
    if (jit_stack) pcre2_jit_stack_assign(match_context, nullptr, jit_stack);
  }
  ~Impl() {
    pcre2_code_free(code);
    pcre2_match_data_free(match_data);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(match_context);
    pcre2_compile_context_free(compile_context);
    pcre2_maketables_free(nullptr, tables);
  }

  // Where the next match can start at or after `from`: the first opening whose line
  // still has a closing behind it, or npos when there is none.
  std::size_t NextStart(std::size_t from) {
    const std::string_view text = subject;
    while (true) {
      const std::size_t start = text.find(span->opening, from);
      if (start == std::string_view::npos) return start;
      const std::size_t group = start + span->opening.size();
      if (start >= line_end) {
        // A new line: find its end and its last closing once. Scans only move forward,
        // so every later opening of this line asks the same question.
        line_end = std::min(text.find_first_of(kNewlineBytes, start), text.size());
        last_closing = std::string_view::npos;
        const std::size_t closing_size = span->closing.size();
        if (line_end >= group + closing_size) {
          for (std::size_t at = line_end - closing_size + 1; at-- > group;) {
            if (span->ClosesAt(text, at)) {
              last_closing = at;
              break;
            }
          }
        }
      }
      if (last_closing != std::string_view::npos && last_closing >= group) return start;
      from = line_end;
    }
  }

  void ForgetLine() {
    line_end = 0;
    last_closing = std::string_view::npos;
  }

  const std::uint8_t* tables;
  pcre2_compile_context* compile_context;
  pcre2_match_context* match_context;
  pcre2_jit_stack* jit_stack;
  pcre2_match_data* match_data;
  std::string pattern;
  pcre2_code* code = nullptr;
  std::optional<LazySpan> span;  // set with `code` when the pattern has that form
  std::string subject;
  std::size_t scan_position = 0;  // 0-based
  int match_count = 0;            // what the last search returned; 0 before any
  // The line NextStart looked at last: its end (the first newline byte, or the subject
  // end) and the start of its last closing.
  std::size_t line_end = 0;
  std::size_t last_closing = std::string_view::npos;
};

Matcher::Matcher() : impl_(std::make_unique<Impl>()) {}

Matcher::~Matcher() = default;

void Matcher::SetPattern(std::string_view pattern) {
  if (pattern == impl_->pattern) return;
  impl_->pattern = pattern;
  pcre2_code_free(impl_->code);
  impl_->code = nullptr;
  impl_->span.reset();
  impl_->match_count = 0;
  impl_->ForgetLine();
}

void Matcher::SetSubject(std::string_view subject) {
  impl_->subject = subject;
  impl_->scan_position = 0;
  impl_->match_count = 0;
  impl_->ForgetLine();
}

void Matcher::SetMatchLimit(std::uint32_t units) {
  if (units == 0) pcre2_config(PCRE2_CONFIG_MATCHLIMIT, &units);
  pcre2_set_match_limit(impl_->match_context, units);
}

bool Matcher::SearchGaveUp() const {
  return impl_->match_count < 0 && impl_->match_count != PCRE2_ERROR_NOMATCH;
}

base::Result<bool> Matcher::NextMatch() {
  Impl& m = *impl_;
  if (m.code == nullptr) {
    if (m.pattern.empty()) {
      return base::Fail(base::ErrorCode::kPattern, "no pattern has been set");
    }
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    m.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m.pattern.data()),
                           m.pattern.size(), 0, &error, &error_offset, m.compile_context);
    if (m.code == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      return base::Fail(base::ErrorCode::kPattern,
                        std::string(reinterpret_cast<const char*>(message)) +
                            " at offset " + std::to_string(error_offset));
    }
    // Without the JIT (a system that forbids executable memory) the interpreter runs
    // the same pattern with the same results, only slower.
    pcre2_jit_compile(m.code, PCRE2_JIT_COMPLETE);
    m.span = ReadLazySpan(m.pattern);
  }
  if (m.scan_position > m.subject.size()) {
    m.match_count = -1;
    return false;
  }
  std::size_t start = m.scan_position;
  if (m.span) {
    start = m.NextStart(start);
    if (start == std::string_view::npos) {
      m.match_count = PCRE2_ERROR_NOMATCH;
      return false;
    }
  }
  m.match_count =
      pcre2_match(m.code, reinterpret_cast<PCRE2_SPTR>(m.subject.data()),
                  m.subject.size(), start, PCRE2_NOTEMPTY, m.match_data, m.match_context);
  if (m.match_count <= 0) return false;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(m.match_data);
  // PCRE2_NOTEMPTY already rules out empty matches; the extra step would keep a scan
  // finite without it.
  m.scan_position = offsets[1] > offsets[0] ? offsets[1] : offsets[0] + 1;
  return true;
}

std::string Matcher::Group(int n) const {
  const Impl& m = *impl_;
  if (n < 0 || n > m.match_count - 1) return std::string();
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(m.match_data);
  const PCRE2_SIZE start = offsets[2 * n];
  const PCRE2_SIZE end = offsets[2 * n + 1];
  if (start == PCRE2_UNSET || end <= start) return std::string();
  return m.subject.substr(start, end - start);
}

}  // namespace text
