/*
 * Runs the three brace finders over tables of short script texts. Each row pairs a text with the
 * exact view wanted back, or with nullopt where nothing may be found. One loop a table compares
 * the whole optional, so a view one character too long fails just as a missing one does. The depth
 * test builds its texts at run time instead, because they follow the constant.
 */
#include "harvest/script_object.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using Found = std::optional<std::string_view>;

// The views point into string literals, which outlive the table; a text put together at run time
// would need an owner beside it.
struct Row {
  const char* name;
  std::string_view text;
  std::optional<std::string_view> want;
};

TEST(BalancedObject, EndsAtTheMatchingBraceOutsideStrings) {
  const Row kRows[] = {
      {"nested objects", R"({"a":{"b":{}}}, rest)", R"({"a":{"b":{}}})"},
      {"braces inside double, single and back quotes",
       R"({"a":"}{", b:'}', c:`}`, d:1} tail)", R"({"a":"}{", b:'}', c:`}`, d:1})"},
      {"an escaped quote does not end the string", R"({"a":"\"}", "b":2}x)",
       R"({"a":"\"}", "b":2})"},
      {"the other quote inside a string", R"({"it's":"a \"b\" c"})",
       R"({"it's":"a \"b\" c"})"},
      {"never closes", R"({"a":{"b":1})", std::nullopt},
      {"a string that never closes", R"({"a":"})", std::nullopt},
      {"no brace at the start", R"(x{"a":1})", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The search starts at offset 0 in each row, so "x{...}" must give none although a whole
    // object begins one character later.
    EXPECT_EQ(harvest::BalancedObject(row.text, 0), row.want);
  }
}

TEST(BalancedObject, DepthIsBounded) {
  const int depth = harvest::kMaxObjectDepth;
  // The outer brace counts as one level.
  const std::string deepest =
      "{" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  // With the bound at 256 this is one brace and 255 brackets, 256 levels in all, and must still be
  // read. The comparison is by content.
  EXPECT_EQ(harvest::BalancedObject(deepest, 0), Found(deepest));
  const std::string too_deep =
      "{" + std::string(depth, '[') + std::string(depth, ']') + "}";
  // One bracket more makes 257 levels, the first depth refused.
  EXPECT_EQ(harvest::BalancedObject(too_deep, 0), std::nullopt);
}

TEST(AssignedObject, FindsTheFirstAssignmentOfTheName) {
  const Row kRows[] = {
      {"blanks around the equals sign", "x; window.runParams = {\n data: {}\n };",
       "{\n data: {}\n }"},
      {"no blanks", "window.runParams={a:1};", "{a:1}"},
      {"a comparison and a member read are passed over",
       "if (window.runParams == {}) f(window.runParams.data); window.runParams = {b:2}",
       "{b:2}"},
      {"a longer name is another name",
       "window.runParamsX = {a:1}; xwindow.runParams = {b:2}", std::nullopt},
      {"the assigned value is no object", "window.runParams = null;", std::nullopt},
      {"the object never closes", "window.runParams = { data: {", std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The name is the same in each row. "xwindow.runParams" holds it from its second character on
    // and "window.runParamsX" from its first, so a match has to look at the characters on both
    // sides.
    EXPECT_EQ(harvest::AssignedObject(row.text, "window.runParams"), row.want);
  }
}

TEST(MemberObject, TopLevelMemberOnly) {
  const Row kRows[] = {
      {"bare key", R"({ data: {"a":1}, csrfToken: 'x' })", R"({"a":1})"},
      {"double-quoted key", R"({"data" : {"a":1}})", R"({"a":1})"},
      {"a nested member of that name is not it", "{other:{data:{x:1}}, data:{y:2}}",
       "{y:2}"},
      {"a key that ends in the name is another key", "{metadata:{x:1}}", std::nullopt},
      {"the name as a string value", R"({name:"data", data:{z:1}})", "{z:1}"},
      {"a brace inside a single-quoted value", "{csrfToken: 'a{b', data: {q:1}}",
       "{q:1}"},
      {"the value is an array", "{data: [{a:1}]}", std::nullopt},
      {"the value never closes", R"({data: {"a":[1,2)", std::nullopt},
      {"no such member", "{}", std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::MemberObject(row.text, "data"), row.want);
  }
}

}  // namespace
