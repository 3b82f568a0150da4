/*
 * Feeds ReadJson hostile and malformed text and checks what survives: nesting is cut at the bound,
 * oversized numbers are clamped, and text that is no JSON is discarded. The deep inputs are
 * generated by Nested and measured by FirstDepth, both of which loop instead of recursing.
 */
#include "text/json_reading.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace text {
namespace {

using nlohmann::json;

// Nested(2, "[", "1", "]") gives "[[1]]".
std::string Nested(std::size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// How deep the first elements of `value` go: [[1]] is 2.
int FirstDepth(const json& value) {
  int depth = 0;
  // An empty container ends the walk uncounted, so [[]] is 1.
  for (const json* at = &value; at->is_structured() && !at->empty();
       at = at->is_array() ? &at->front() : &at->begin().value()) {
    ++depth;
  }
  return depth;
}

TEST(ReadJson, DeepNestingIsCutAtTheBound) {
  struct Row {
    const char* name;
    std::string text;
    int want_depth;  // of the first elements, as read
  };
  // Containers at depths 0 to 255 are kept. With 256 arrays the innermost still holds its 1,
  // giving 256; in the deeper rows the container at depth 255 has lost its child and is empty,
  // giving 255.
  const Row kRows[] = {
      {"the bound itself is kept", Nested(kMaxJsonDepth, "[", "1", "]"), kMaxJsonDepth},
      {"arrays 75 000 deep, the site API attack",
       "{\"ret\":" + Nested(75000, "[", "", "]") + "}", kMaxJsonDepth - 1},
      {"objects 100 000 deep", Nested(100000, "{\"a\":", "1", "}"), kMaxJsonDepth - 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const json value = ReadJson(row.text);
    ASSERT_FALSE(value.is_discarded());
    EXPECT_EQ(FirstDepth(value), row.want_depth);
    // A walk, a copy and a dump of what was read stay shallow.
    const json copy = value;
    EXPECT_FALSE(copy.dump().empty());
  }
}

// Members after the cut must still land in the outer object, so the closing brackets of the
// dropped arrays have to be matched too.
TEST(ReadJson, TheRestOfADocumentReadsBesideADeepMember) {
  const json value = ReadJson("{\"deep\":" + Nested(100000, "[", "", "]") +
                              ",\"list\":[\"a\",[\"b\"]],\"n\":2}");
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.at("list"), json::parse(R"(["a",["b"]])"));
  EXPECT_EQ(value.at("n"), 2);
}

TEST(ReadJson, NumbersOutOfRangeReadAsTheLargestDouble) {
  struct Row {
    const char* name;
    std::string text;
    std::string want;  // as JSON
  };
  // A 1 with 400 zeros is 1e400, beyond the largest double of about 1.8e308.
  const std::string kDigits400 = "1" + std::string(400, '0');
  const Row kRows[] = {
      {"1e999 beside a string", R"({"n":1e999,"s":"x"})",
       R"({"n":1.7976931348623157e308,"s":"x"})"},
      {"negative, in an array", "[-1E+999,2]", "[-1.7976931348623157e308,2]"},
      {"400 digits", "[" + kDigits400 + ".5]", "[1.7976931348623157e308]"},
      {"an underflow reads as zero", "[1e-999]", "[0.0]"},
      {"a string holding 1e999 stays as written", R"(["1e999",1e999])",
       R"(["1e999",1.7976931348623157e308])"},
      {"an escaped quote does not end the string", R"(["\"1e999",1e999])",
       R"(["\"1e999",1.7976931348623157e308])"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const json value = ReadJson(row.text);
    ASSERT_FALSE(value.is_discarded());
    // The expected texts hold only finite numbers, so the plain parser can read them.
    EXPECT_EQ(value, json::parse(row.want));
  }
}

TEST(ReadJson, TextThatIsNoJsonIsDiscarded) {
  // The two texts with 1e999 are parsed again after the number is replaced, and must still be
  // refused for their missing bracket or trailing comma.
  const std::string kTexts[] = {
      "", "{", "[1e999", "{\"a\":1e999,}", "nul", "[1]x", std::string(200000, '[')};
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_TRUE(ReadJson(text).is_discarded());
  }
}

}  // namespace
}  // namespace text
