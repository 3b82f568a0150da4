/*
 * Runs a table of bodies and final addresses through JudgeDescriptionPage and compares the
 * verdicts. The rows cover each verdict, and the same loop checks that a cause's detail is empty
 * for a real description and for nothing else.
 */
#include "harvest/description_check.h"

#include <gtest/gtest.h>

#include <string>

namespace harvest {
namespace {

// The marketplace's addresses here are only text the verdict reads; nothing is fetched.
TEST(JudgeDescriptionPage, TellsADescriptionFromWhatCameInItsPlace) {
  using V = DescriptionVerdict;
  struct Row {
    const char* name;
    // A std::string and not a plain literal pointer, because some bodies hold NUL bytes, at which
    // a pointer's text would end.
    std::string body;
    std::string final_url;
    V want;
  };
  // The address of an ordinary answer. Rows that use it leave the verdict to the body alone, as in
  // the robot check that is served without a redirect.
  const std::string kDesc =
      "https://aeproductsourcesite.alicdn.com/product/description/pc/v2/desc.htm";
  // The two binary rows pass their length by hand: 6 bytes for the gzip header, and 8 for "<div>"
  // (5) with two NULs and one control byte. Without the length the string would stop at its first
  // NUL, and the second row would be judged as the plain text "<div>".
  const Row kRows[] = {
      {"a description with pictures",
       R"(<div class="detailmodule_html"><p><img src="https://ae01.alicdn.com/kf/A.jpg"></p></div>)",
       kDesc, V::kPage},
      {"a description of text only", "<div><p>Cotton, 120 g.</p></div>", kDesc, V::kPage},
      {"a description that says busy beside its pictures",
       R"(<p>Our factory is busy: ships in 7 days</p><img src="https://a/B.jpg">)", kDesc,
       V::kPage},
      {"the robot check reached by a redirect",
       "<html><body>slide to verify</body></html>",
       "https://aeproductsourcesite.alicdn.com/_____tmd_____/punish?x5secdata=x",
       V::kRobotCheck},
      {"the robot check served with 200 at the description's address",
       R"(<script>window._config_ = {"action":"captcha","url":"/_____tmd_____/verify"};</script>)",
       kDesc, V::kRobotCheck},
      {"an empty body", "", kDesc, V::kEmpty},
      {"blanks only", " \r\n\t\n", kDesc, V::kEmpty},
      {"the busy page in English",
       "<html><body>Sorry, the system is busy. Please try again later.</body></html>",
       kDesc, V::kBusy},
      {"the busy page in Chinese", "<html><body>系统繁忙，请稍后再试</body></html>",
       kDesc, V::kBusy},
      {"the overload page", "<html><body>哎哟喂,被挤爆啦,请稍后重试!</body></html>",
       kDesc, V::kBusy},
      {"a gzip body the client never asked for",
       std::string("\x1F\x8B\x08\x00\x00\x00", 6), kDesc, V::kUndecodable},
      {"binary bytes", std::string("<div>\0\0\x03", 8), kDesc, V::kUndecodable},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(JudgeDescriptionPage(row.body, row.final_url), row.want);
    // Asks for the cause of the wanted verdict, not of the one returned, so a wrong verdict above
    // does not blur this check.
    EXPECT_EQ(DescriptionVerdictCause(row.want).detail.empty(), row.want == V::kPage);
  }
}

}  // namespace
}  // namespace harvest
