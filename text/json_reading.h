// text/json_reading.h: reading JSON that a page, a server or the browser wrote, so that
// no text can drive this process deep into recursion or make a whole document
// unreadable by one number. Every JSON this program reads goes through ReadJson.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace text {

// Arrays and objects nested deeper than this are left out of what ReadJson gives: no
// real page comes near it, and it keeps every later walk, copy and dump of the value
// shallow.
inline constexpr int kMaxJsonDepth = 256;

// The JSON value of `utf8`, or a discarded value (is_discarded()) when it is no JSON.
// An array or object opening below kMaxJsonDepth levels is left out of its parent, as
// if absent, and the rest reads as written. A number too large for a double (1e999,
// -1e999, 400 digits) reads as the largest double of its sign, so a field that wants
// a bounded number finds it out of range while the rest of the document reads. Never
// throws for bad text; lets std::bad_alloc through. Any thread.
nlohmann::json ReadJson(std::string_view utf8);

}  // namespace text
