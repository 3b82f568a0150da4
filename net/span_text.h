// net/span_text.h: a rule's time span as its failures name it.
#pragma once

#include <chrono>
#include <string>

namespace net {

// "30 s" for whole seconds, else "1500 ms".
std::string SpanText(std::chrono::milliseconds span);

}  // namespace net
