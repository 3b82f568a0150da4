// harvest/failure_cause.h: why a product or a picture was not stored, in words for the
// seller, from the Error::detail that the engine's layers give (the HTTP status, the
// network library's time-out, the stop, the room on the disk, the stamper's verdict on
// a download that is no picture, ...).
#pragma once

#include <string>
#include <string_view>

namespace harvest {

// The cause in Chinese, with what to do where there is something to do. A detail
// that none of the known causes matches is named as it is, after a general text. Any
// thread.
std::string FailureCause(std::string_view detail);

}  // namespace harvest
