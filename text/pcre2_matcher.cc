#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/matcher.h"

namespace text {
namespace {

// The whole match and 99 groups. A match that needs more pairs than this reports 0,
// which counts as no match.
constexpr std::uint32_t kOffsetPairs = 100;

}  // namespace

struct Matcher::Impl {
  Impl()
      : tables(pcre2_maketables(nullptr)),
        compile_context(pcre2_compile_context_create(nullptr)),
        match_data(pcre2_match_data_create(kOffsetPairs, nullptr)) {
    pcre2_set_character_tables(compile_context, tables);
    pcre2_set_newline(compile_context, PCRE2_NEWLINE_ANY);
  }
  ~Impl() {
    pcre2_code_free(code);
    pcre2_match_data_free(match_data);
    pcre2_compile_context_free(compile_context);
    pcre2_maketables_free(nullptr, tables);
  }

  const std::uint8_t* tables;
  pcre2_compile_context* compile_context;
  pcre2_match_data* match_data;
  std::string pattern;
  pcre2_code* code = nullptr;
  std::string subject;
  std::size_t scan_position = 0;  // 0-based
  int match_count = 0;            // what the last search returned; 0 before any
};

Matcher::Matcher() : impl_(std::make_unique<Impl>()) {}

Matcher::~Matcher() = default;

void Matcher::SetPattern(std::string_view pattern) {
  if (pattern == impl_->pattern) return;
  impl_->pattern = pattern;
  pcre2_code_free(impl_->code);
  impl_->code = nullptr;
  impl_->match_count = 0;
}

void Matcher::SetSubject(std::string_view subject) {
  impl_->subject = subject;
  impl_->scan_position = 0;
  impl_->match_count = 0;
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
  }
  if (m.scan_position > m.subject.size()) {
    m.match_count = -1;
    return false;
  }
  m.match_count = pcre2_match(m.code, reinterpret_cast<PCRE2_SPTR>(m.subject.data()),
                              m.subject.size(), m.scan_position, PCRE2_NOTEMPTY,
                              m.match_data, nullptr);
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
