// harvest/script_object.h: finding an object literal in a page's scripts by its balanced
// braces, so that the JSON the marketplace writes into its pages can be handed whole to
// a JSON parser. Quoted strings ("...", '...' and `...`, with backslash escapes) are
// stepped over, so braces inside them count for nothing. Results are views into the
// text given. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace harvest {

// Objects nested deeper than this (braces and brackets together) are not read: no real
// page comes near it, and it bounds what a parser has to hold.
inline constexpr int kMaxObjectDepth = 256;

// The object that opens at text[open] (which must be "{") up to its matching "}", both
// included. None when text[open] is no "{", the object never closes, or it nests deeper
// than kMaxObjectDepth.
std::optional<std::string_view> BalancedObject(std::string_view text, std::size_t open);

// The object assigned by the first `<name> = {` in `page` (blanks around "=" allowed,
// "==" not an assignment), e.g. AssignedObject(page, "window.runParams"). None when no
// such assignment exists or its object never closes.
std::optional<std::string_view> AssignedObject(std::string_view page,
                                               std::string_view name);

// The object that is the value of the member `key` (bare or in double quotes) at the top
// level of `object` (as BalancedObject gives it): `data: {...}` gives the braces behind
// the colon. None when the member is missing, its value is no object, or the value never
// closes.
std::optional<std::string_view> MemberObject(std::string_view object,
                                             std::string_view key);

}  // namespace harvest
