// JSON from outside Wordloom is measured before it is parsed: what the linear pass counts, and
// what it refuses for each limit.

#include <gtest/gtest.h>

#include <string>

#include "bounded_json.h"

namespace wordloom {
namespace {

using nlohmann::json;

// The expected counts fit one rule: an opening bracket or a comma outside a string adds one value,
// and text that is not blank adds one more. {"a": [1, {"b": 2}]} has three openings and one comma,
// so 5; [],[],[] has three and two, so 6, although only three arrays stand there. Brackets inside
// a string count for nothing, even behind an escaped quote.
TEST(JsonShape, CountsOnlyStructureOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
    std::size_t values;
  };
  for (const Case& c : {
           Case{R"({"a": [1, {"b": 2}]})", 3, 5},
           Case{R"({"a": "[[[[\"{{{,,,"})", 1, 2},
           Case{"42", 0, 1},
           Case{" \n", 0, 0},
           Case{"[],[],[]", 1, 6},
           Case{R"(["\\", "]"])", 1, 3},
       }) {
    SCOPED_TRACE(c.text);
    const JsonShape shape = json_shape(c.text);
    EXPECT_EQ(shape.depth, c.depth);
    EXPECT_EQ(shape.values, c.values);
    EXPECT_EQ(json_nesting_depth(c.text), c.depth);
  }
}

TEST(BoundedJson, RefusedBeforeParsingWithTheLimitItPassed) {
  // In order: bytes, nesting levels, values.
  const JsonLimits limits{1000, 4, 10};
  struct Case {
    std::string text;
    std::string refusal;  // "" when it is read; for a parse error, how its description starts
  };
  // Size is checked first, then nesting, then values: 100,000 brackets break all three limits and
  // are refused for size, 999 break two and are refused for nesting. Nine numbers in an array make
  // 1 + 8 + 1 = 10 values and pass; ten make 11.
  for (const Case& c : {
           Case{R"({"a": [[[1]]]})", ""},
           Case{R"({"a": [[[[1]]]]})", "the answer nests values more than 4 levels deep"},
           Case{std::string(100'000, '['), "the answer is larger than 1000 bytes"},
           Case{std::string(999, '['), "the answer nests values more than 4 levels deep"},
           Case{"[1,2,3,4,5,6,7,8,9]", ""},
           Case{"[1,2,3,4,5,6,7,8,9,10]", "the answer holds more than 10 values"},
           Case{"[[],[],[],[],[],[],[],[],[],[]]", "the answer holds more than 10 values"},
           Case{R"(["a,b,c,d,e,f,g,h,i,j,k,l"])", ""},
           Case{"{not json", "parse error at line 1, column "},  // the parser's own words follow
       }) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const bool parse_error = c.refusal.starts_with("parse error");
    // Text that only the parser objects to is within the limits, so this check reports nothing for
    // it.
    EXPECT_EQ(json_limits_problem(c.text, limits, "the answer"), parse_error ? "" : c.refusal);
    auto parsed = parse_bounded_json(c.text, limits, "the answer");
    if (c.refusal.empty()) {
      EXPECT_EQ(std::get<json>(parsed), json::parse(c.text));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
      const std::string& refusal = std::get<std::string>(parsed);
      EXPECT_EQ(parse_error ? refusal.substr(0, c.refusal.size()) : refusal, c.refusal);
    }
  }
}

TEST(BoundedJson, SizesInMessages) {
  EXPECT_EQ(size_text(50 * kMegabyte), "50 MB");
  // This is not a whole number of megabytes, so the bytes are written out.
  EXPECT_EQ(size_text(262144), "262144 bytes");
}

}  // namespace
}  // namespace wordloom
