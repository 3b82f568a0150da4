/*
 * Writes whole seconds as "2 s" and other spans as "1500 ms".
 */
#include "net/span_text.h"

namespace net {

std::string SpanText(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

}  // namespace net
