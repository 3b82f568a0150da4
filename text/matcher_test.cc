/*
 * Exercises Matcher, a stateful regular-expression scanner, from subject and pattern through
 * repeated NextMatch calls to the groups of the latest match. Each test or table row builds its
 * own matcher, because pattern, subject, scan position and last result live inside it and carry
 * over between calls. A new subject rewinds the scan, while a new pattern leaves the position
 * alone. Patterns are compiled by NextMatch, so syntax errors surface there and not in SetPattern.
 * The four patterns at the top take a shortcut that skips lines without a closing; the short ones
 * inside the tests go to PCRE2 alone.
 */
#include "text/matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace text {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kItemPattern = R"p(item\/(.*?)\/)p";
constexpr std::string_view kSkuPattern = R"p(<img src="(.*?)_50x50.jpg)p";
constexpr std::string_view kQuotedPattern = R"p("(.*?)")p";
constexpr std::string_view kSrcPattern = R"p(src="(.*?)")p";

// Group 1 of every match, in order; stops at the first false or error.
std::vector<std::string> GroupsOfEveryMatch(Matcher& matcher) {
  std::vector<std::string> groups;
  // The cap ends the loop even if a scan failed to advance; no caller comes near 1000 matches.
  for (int i = 0; i < 1000; ++i) {
    base::Result<bool> found = matcher.NextMatch();
    EXPECT_TRUE(found.has_value()) << found.error().detail;
    if (!found.value_or(false)) break;
    groups.push_back(matcher.Group(1));
  }
  return groups;
}

TEST(Matcher, SystemPatterns) {
  struct Row {
    const char* name;
    std::string_view pattern, subject;
    std::vector<std::string> want;
  };
  // In the line-break row the quote in front of a finds no closing on its line. The quote behind b
  // then opens a match that the one in front of c closes, so the group is the single blank between
  // them. The 0x85 literal is split because b is a hex digit and would join the escape.
  const Row kRows[] = {
      {"item id of a job-list line",
       kItemPattern,
       "https://www.aliexpress.com/item/32812345678/1234.html",
       {"32812345678"}},
      {"item id: first slash behind item/ closes it",
       kItemPattern,
       "http://a/item/1/2/item/3/",
       {"1", "3"}},
      {"item without a closing slash", kItemPattern, "https://a/item/1005.html", {}},
      {"ITEM is not item", kItemPattern, "https://a/ITEM/1/", {}},
      {"SKU thumbnails",
       kSkuPattern,
       R"(<li><img src="//ae01.a/kf/H1.jpg_50x50.jpg"/></li><img src="//ae01.a/kf/H2.png_50x50.jpg")",
       {"//ae01.a/kf/H1.jpg", "//ae01.a/kf/H2.png"}},
      {"SKU: the dot before jpg is any byte",
       kSkuPattern,
       R"(<img src="x_50x50-jpg)",
       {"x"}},
      {"SKU: no match across a line break", kSkuPattern, "<img src=\"x\n_50x50.jpg", {}},
      {"quoted texts never reuse a closing quote",
       kQuotedPattern,
       R"(["a","b")",
       {"a", "b"}},
      {"quoted: empty quotes are a match", kQuotedPattern, R"(x""y)", {""}},
      {"quoted: a line break stops the dot", kQuotedPattern, "\"a\nb\" \"c\"", {" "}},
      {"quoted: 0x85 stops the dot",
       kQuotedPattern,
       "\"a\x85"
       "b\"",
       {}},
      {"quoted: NUL is an ordinary byte",
       kQuotedPattern,
       "\"a\0b\""sv,
       {std::string("a\0b"sv)}},
      {"quoted: GBK bytes are plain bytes",
       kQuotedPattern,
       "\"\xD6\xD0\" \"\xCE\xC4\"",
       {"\xD6\xD0", "\xCE\xC4"}},
      {"src values of a description page",
       kSrcPattern,
       R"(<p><img src="http://a/1.jpg" /><img alt="" src="http://a/2.jpg"></p>)",
       {"http://a/1.jpg", "http://a/2.jpg"}},
      {"src: matching is case-sensitive", kSrcPattern, R"(<img SRC="x">)", {}},
      {"empty subject", kSrcPattern, "", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Matcher matcher;
    matcher.SetSubject(row.subject);
    matcher.SetPattern(row.pattern);
    EXPECT_EQ(GroupsOfEveryMatch(matcher), row.want);
  }
}

TEST(Matcher, ExhaustedScanStaysExhausted) {
  Matcher matcher;
  matcher.SetSubject(R"("a")");
  matcher.SetPattern(kQuotedPattern);
  EXPECT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.NextMatch().value(), false);
  EXPECT_EQ(matcher.NextMatch().value(), false);
}

TEST(Matcher, NewSubjectStartsAtItsFirstByte) {
  Matcher matcher;
  matcher.SetPattern(kQuotedPattern);
  matcher.SetSubject(R"("a")");
  EXPECT_EQ(GroupsOfEveryMatch(matcher), std::vector<std::string>{"a"});
  // The first scan ended at offset 3. Carried over, that position would skip b and find only c;
  // SetSubject puts it back to 0.
  matcher.SetSubject(R"("b" "c")");
  EXPECT_EQ(GroupsOfEveryMatch(matcher), (std::vector<std::string>{"b", "c"}));
}

TEST(Matcher, KeepsItsOwnCopyOfTheSubject) {
  Matcher matcher;
  matcher.SetPattern(kQuotedPattern);
  {
    std::string subject = R"("kept")";
    matcher.SetSubject(subject);
    subject.assign(subject.size(), 'x');
  }
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(1), "kept");
}

TEST(Matcher, SamePatternKeepsTheScanPositionAndMatch) {
  Matcher matcher;
  matcher.SetSubject(R"("a" "b")");
  matcher.SetPattern(kQuotedPattern);
  ASSERT_EQ(matcher.NextMatch().value(), true);
  // The same bytes at another address: the comparison is by content, so SetPattern returns early
  // and drops neither the match nor the position. Had the scan restarted, a would come up again
  // below.
  matcher.SetPattern(std::string(kQuotedPattern));
  EXPECT_EQ(matcher.Group(1), "a");
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(1), "b");
}

TEST(Matcher, OtherPatternForgetsTheMatchButKeepsThePosition) {
  Matcher matcher;
  matcher.SetSubject("a1 b2 a3 b4");
  matcher.SetPattern(R"(a(\d))");
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(1), "1");
  // The first match ended at offset 2. The new pattern clears the match, which empties the groups,
  // and the search goes on from there: it finds b2 at 3 and b4 at 9.
  matcher.SetPattern(R"(b(\d))");
  EXPECT_EQ(matcher.Group(0), "");
  EXPECT_EQ(matcher.Group(1), "");
  EXPECT_EQ(GroupsOfEveryMatch(matcher), (std::vector<std::string>{"2", "4"}));
}

TEST(Matcher, Groups) {
  Matcher matcher;
  matcher.SetSubject("xb-ab");
  matcher.SetPattern("(a)|(b)");
  EXPECT_EQ(matcher.Group(0), "") << "no search yet";
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(0), "b");
  // The match count is 3, one more than the highest group that took part, so group 1 is within
  // range but unset.
  EXPECT_EQ(matcher.Group(1), "") << "a group that took no part";
  EXPECT_EQ(matcher.Group(2), "b");
  EXPECT_EQ(matcher.Group(3), "") << "past the last group";
  EXPECT_EQ(matcher.Group(-1), "");
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(1), "a");
  // Matching a gives a count of 2, so group 2 is refused by its number and b from the previous
  // match cannot show through.
  EXPECT_EQ(matcher.Group(2), "") << "past the highest group that took part";
}

TEST(Matcher, GroupTwoOfAOneGroupPatternIsEmpty) {
  Matcher matcher;
  matcher.SetSubject(R"(src="x")");
  matcher.SetPattern(kSrcPattern);
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(0), R"(src="x")");
  EXPECT_EQ(matcher.Group(2), "");
}

TEST(Matcher, NoMatchIsEverEmpty) {
  Matcher matcher;
  matcher.SetSubject("baa");
  // At offset 0 a* could match only the empty string, which is refused, so the search moves on to
  // the two a's. At the subject's end again nothing but an empty match is left.
  matcher.SetPattern("a*");
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(0), "aa");
  EXPECT_EQ(matcher.NextMatch().value(), false);
  matcher.SetSubject("aa");
  // \K moves the start of the match behind the a, which makes start and end equal: a match that
  // consumed a byte yet counts as empty.
  matcher.SetPattern(R"(a\K)");
  EXPECT_EQ(matcher.NextMatch().value(), false);
}

TEST(Matcher, NinetyNineGroupsFitAHundredDoNot) {
  std::string pattern99;
  for (int i = 0; i < 99; ++i) pattern99 += "(a)";
  Matcher matcher;
  matcher.SetSubject(std::string(100, 'a'));
  matcher.SetPattern(pattern99);
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(99), "a");
  // The 99 groups used up 99 of the 100 bytes. Without this rewind the next search would fail for
  // lack of input instead of for its number of groups.
  matcher.SetSubject(std::string(100, 'a'));
  matcher.SetPattern(pattern99 + "(a)");
  // With the whole match, 100 groups need 101 offset pairs where 100 exist. PCRE2 then returns 0,
  // and NextMatch takes that as no match.
  EXPECT_EQ(matcher.NextMatch().value(), false);
  std::string pattern150;
  for (int i = 0; i < 150; ++i) pattern150 += "(a)";
  matcher.SetSubject(std::string(200, 'a'));
  matcher.SetPattern(pattern150);
  EXPECT_EQ(matcher.NextMatch().value(), false);
}

TEST(Matcher, GivingUpAtTheMatchLimitIsNoMatch) {
  // The X behind a short run of a's is found. Behind a long run the first alternative
  // backtracks past the library's match limit at the first byte already, and the
  // search gives up without reaching the X.
  Matcher matcher;
  matcher.SetPattern("(a|aa)+c|(X)");
  matcher.SetSubject(std::string(10, 'a') + "b X");
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(2), "X");
  // The run of 10 splits into ones and twos in 89 ways, this run of 40 in more than 165 million,
  // and each has to fail on the missing c.
  matcher.SetSubject(std::string(40, 'a') + "b X");
  EXPECT_EQ(matcher.NextMatch().value(), false);
  EXPECT_EQ(matcher.Group(2), "");
}

// A line of openings without a closing used to be tried from each of its openings up
// to the line's end: quadratic in the line, minutes for a page of 1 MB. Such a line is
// now passed over without the library stepping through it, so a work bound far below
// the line's length still finds the match on the next line, for each pattern.
TEST(Matcher, LineWithoutClosingCostsNoWork) {
  struct Row {
    const char* name;
    std::string_view pattern, lead, unit, next_line;
    std::string want;
  };
  const Row kRows[] = {
      {"SKU: many openings", kSkuPattern, "", R"(<img src=")",
       R"(<img src="//a/1.jpg_50x50.jpg")", "//a/1.jpg"},
      {"SKU: a closing in front of the openings does not count", kSkuPattern,
       "_50x50.jpg", R"(<img src=")", R"(<img src="x_50x50.jpg)", "x"},
      {"item id: one opening, a long line", kItemPattern, "item/", "item", "/item/7/",
       "7"},
      {"src value: one opening, a long line", kSrcPattern, R"(src=")",
       "src=", R"(src="x")", "x"},
      {"quoted: one quote, a long line", kQuotedPattern, "\"", "x", R"("x")", "x"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::string line(row.lead);
    for (int i = 0; i < 20'000; ++i) line += row.unit;
    // A CR LF and a lone 0x85 both end a line.
    const std::string subject =
        line + "\r\n" + std::string(row.next_line) + "\x85" + line;
    Matcher matcher;
    matcher.SetMatchLimit(1'000);
    matcher.SetSubject(subject);
    matcher.SetPattern(row.pattern);
    ASSERT_EQ(matcher.NextMatch().value(), true);
    EXPECT_EQ(matcher.Group(1), row.want);
    EXPECT_EQ(matcher.NextMatch().value(), false);
    // The scan ended because nothing was left to find, not because the limit was hit; the false
    // above would not tell the two apart.
    EXPECT_FALSE(matcher.SearchGaveUp());
  }
}

TEST(Matcher, WorkBoundGivesUp) {
  // The same 20 000-byte match within and past the bound; the default comes back.
  const std::string subject = "\"" + std::string(20'000, 'a') + "\"";
  Matcher matcher;
  matcher.SetPattern(kQuotedPattern);
  matcher.SetMatchLimit(1'000);
  matcher.SetSubject(subject);
  EXPECT_EQ(matcher.NextMatch().value(), false);
  EXPECT_TRUE(matcher.SearchGaveUp());
  // 0 asks PCRE2 for its built-in default. The limit lives in the match context, so a new subject
  // or pattern does not reset it.
  matcher.SetMatchLimit(0);
  matcher.SetSubject(subject);
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(1).size(), 20'000u);
  EXPECT_FALSE(matcher.SearchGaveUp());
  EXPECT_EQ(matcher.NextMatch().value(), false);
  EXPECT_FALSE(matcher.SearchGaveUp()) << "the end of a scan is no giving up";
}

TEST(Matcher, Errors) {
  struct Row {
    const char* name;
    std::string_view pattern;
    std::string want;
  };
  // The wording in the last two rows is PCRE2's own, with the byte offset appended. In a{1}+* the
  // + at 4 still belongs to the repeat, which leaves the * at 5 without an item.
  const Row kRows[] = {
      {"no pattern", "", "no pattern has been set"},
      {"unclosed group", "(abc", "missing closing parenthesis at offset 4"},
      {"nothing to repeat", "a{1}+*",
       "quantifier does not follow a repeatable item at offset 5"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Matcher matcher;
    matcher.SetSubject("abc");
    matcher.SetPattern(row.pattern);
    base::Result<bool> found = matcher.NextMatch();
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().code, base::ErrorCode::kPattern);
    EXPECT_EQ(found.error().detail, row.want);
  }
}

TEST(Matcher, GoodPatternAfterABadOne) {
  Matcher matcher;
  matcher.SetSubject("abc");
  matcher.SetPattern("(");
  EXPECT_FALSE(matcher.NextMatch().has_value());
  // No compiled code is kept from a failure, so each call compiles the pattern again and fails
  // again.
  EXPECT_FALSE(matcher.NextMatch().has_value()) << "a rejected pattern stays rejected";
  matcher.SetPattern("(b)");
  ASSERT_EQ(matcher.NextMatch().value(), true);
  EXPECT_EQ(matcher.Group(1), "b");
  matcher.SetPattern("");
  EXPECT_FALSE(matcher.NextMatch().has_value());
}

}  // namespace
}  // namespace text
