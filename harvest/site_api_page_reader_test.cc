/*
 * Feeds hand-written answers to both public functions and compares what they read or why they
 * fail. One whole answer, kAnswer, serves several tests: it is read bare and in wrappers, cut
 * short to make a failure, and judged as a success. WithResult builds smaller successful answers,
 * so that a table row shows little more than the members it is about. Failures are matched by a
 * part of their text, which leaves the wording around it free to change.
 */
#include "harvest/site_api_page_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harvest {
namespace {

using Strings = std::vector<std::string>;

// A whole answer as the API sends it, in the shape of a 2025 product.
constexpr std::string_view kAnswer = R"({"api":"mtop.aliexpress.pdp.pc.query","data":{"result":{
 "HEADER_IMAGE_PC":{"imagePathList":[
   "https://ae01.alicdn.com/kf/S5c459c458fa94288/GaN-charger.jpg",
   "https://ae01.alicdn.com/kf/S021a317d6ff94aa1/GaN-charger.png",
   "https://ae01.alicdn.com/kf/S5c459c458fa94288/GaN-charger.jpg"],
  "summImagePathList":["https://ae01.alicdn.com/kf/S5c459c458fa94288/GaN-charger.jpg_80x80.jpg"]},
 "SKU":{"skuProperties":[
   {"skuPropertyId":14,"skuPropertyName":"Color","skuPropertyValues":[
     {"propertyValueId":29,"propertyValueDisplayName":"White","skuPropertyImagePath":"https://ae01.alicdn.com/kf/Sa1b2.jpg_640x640.jpg"},
     {"propertyValueId":193,"propertyValueDisplayName":"Black","skuPropertyImagePath":"https://ae01.alicdn.com/kf/Sc3d4.jpg_640x640.jpg"}]},
   {"skuPropertyId":200007763,"skuPropertyName":"Ships From","skuPropertyValues":[
     {"propertyValueId":201336100,"propertyValueDisplayName":"CHINA"}]},
   {"skuPropertyId":5,"skuPropertyName":"Plug","skuPropertyValues":[
     {"propertyValueId":7,"skuPropertyImagePath":"//ae04.alicdn.com/kf/Se5f6.png_640x640.png"}]}]},
 "DESC":{"pcDescUrl":"https://aeproductsourcesite.alicdn.com/product/description/pc/v2/en_US/desc.htm?productId=1005006180026951&key=Sa7&token=b1e"}}},
 "ret":["SUCCESS::调用成功"],"v":"1.0"})";

// The wrapper must make no difference to what is read, so one set of expected values serves all
// the rows.
TEST(ReadSiteApiPage, ReadsAWholeAnswerAsJsonAndAsJsonp) {
  // The first address stands twice in the answer and twice here, as the reader keeps order and
  // duplicates. The thumbnail in summImagePathList must not turn up, since that list is not read.
  const Strings main = {"https://ae01.alicdn.com/kf/S5c459c458fa94288/GaN-charger.jpg",
                        "https://ae01.alicdn.com/kf/S021a317d6ff94aa1/GaN-charger.png",
                        "https://ae01.alicdn.com/kf/S5c459c458fa94288/GaN-charger.jpg"};
  // The size suffixes are cut, "Sa1b2.jpg_640x640.jpg" giving "Sa1b2.jpg", and the "//" address
  // gains https. The value "CHINA" has no picture and leaves no gap in the list; the plug's value
  // has no display name, yet its picture counts.
  const Strings sku = {"https://ae01.alicdn.com/kf/Sa1b2.jpg",
                       "https://ae01.alicdn.com/kf/Sc3d4.jpg",
                       "https://ae04.alicdn.com/kf/Se5f6.png"};
  const std::string kDesc =
      "https://aeproductsourcesite.alicdn.com/product/description/pc/v2/en_US/desc.htm?"
      "productId=1005006180026951&key=Sa7&token=b1e";
  struct Row {
    const char* name;
    std::string text;
  };
  // Each row gives JsonText something else to strip: blanks outside, a callback name with digits,
  // blanks before "(" and around ";", and a name with dots and an underscore.
  const Row kRows[] = {
      {"JSON", std::string(kAnswer)},
      {"JSON with blanks around it", "\r\n  " + std::string(kAnswer) + "\n"},
      {"JSONP as a script element receives it", " mtopjsonp1(" + std::string(kAnswer) + ")"},
      {"JSONP with blanks and a semicolon",
       "mtopjsonp12 (\n" + std::string(kAnswer) + "\n) ;\n"},
      {"JSONP with a dotted callback", "window.lib.cb_3(" + std::string(kAnswer) + ");"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<ProductPage> page = ReadSiteApiPage(row.text);
    // ASSERT, not EXPECT, because the lines below dereference the page, which a failed result does
    // not have.
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_EQ(page->format, PageFormat::kSiteApi);
    EXPECT_EQ(page->main.addresses, main);
    EXPECT_EQ(page->sku.addresses, sku);
    EXPECT_EQ(page->desc_url, kDesc);
    EXPECT_TRUE(page->names_sku);
    EXPECT_TRUE(page->names_desc);
    EXPECT_FALSE(page->main.error);
    EXPECT_FALSE(page->sku.error);
  }
}

// The answer around one result object.
std::string WithResult(std::string_view result) {
  // The result is pasted in as it is, so it has to be JSON text itself: "{}" gives an answer whose
  // data.result is an empty object.
  return R"({"data":{"result":)" + std::string(result) + R"(},"ret":["SUCCESS::调用成功"]})";
}

// Covers what may stand below data.result in an answer that succeeds, and two answers written out
// whole: one without "ret", and a JSONP one with ")" and "}" inside its strings. That last one
// reads properly because JsonText takes the ")" off the end of the text and does not search for
// the first one.
TEST(ReadSiteApiPage, Cases) {
  struct Row {
    const char* name;
    std::string text;
    // An empty list here means that the answer must still be read, with no picture of that kind
    // found.
    Strings main, sku;
    std::string desc;
  };
  // The suffix rows turn on what follows an extension. "A.jpg_220x220q75.jpg_.avif" is cut behind
  // its first ".jpg", since "_" comes next. In "HTB1.png.x/Z.JPG_50x50.JPG" the ".png" is followed
  // by a dot and passed over, so the cut falls behind "Z.JPG". In the same way
  // "x.jpgs/y.png_1.png" keeps its ".jpgs" and ends at "y.png", while "G.jpg?width=800" is left
  // whole.
  const Row kRows[] = {
      {"thumbnail and format suffixes are cut to the original",
       WithResult(R"({"HEADER_IMAGE_PC":{"imagePathList":[
          "https://ae01.alicdn.com/kf/A.jpg_220x220q75.jpg_.avif",
          "https://ae01.alicdn.com/kf/B.jpg_Q90.jpg_.webp",
          "https://ae01.alicdn.com/kf/C.png_80x80.png",
          "https://ae01.alicdn.com/kf/D.jpeg",
          "https://ae01.alicdn.com/kf/E.gif_50x50.gif",
          "https://ae01.alicdn.com/kf/F.webp"]}})"),
       {"https://ae01.alicdn.com/kf/A.jpg", "https://ae01.alicdn.com/kf/B.jpg",
        "https://ae01.alicdn.com/kf/C.png", "https://ae01.alicdn.com/kf/D.jpeg",
        "https://ae01.alicdn.com/kf/E.gif", "https://ae01.alicdn.com/kf/F.webp"},
       {},
       ""},
      {"an id holding dots, an extension in upper case",
       WithResult(R"({"HEADER_IMAGE_PC":{"imagePathList":[
          "https://ae01.alicdn.com/kf/HTB1.DiLM7voK1RjSZFDq6xY3pXam.jpg_640x640.jpg",
          "https://ae01.alicdn.com/kf/HTB1.png.x/Z.JPG_50x50.JPG"]}})"),
       {"https://ae01.alicdn.com/kf/HTB1.DiLM7voK1RjSZFDq6xY3pXam.jpg",
        "https://ae01.alicdn.com/kf/HTB1.png.x/Z.JPG"},
       {},
       ""},
      {"an extension followed by neither _ nor the end is not cut",
       WithResult(R"({"HEADER_IMAGE_PC":{"imagePathList":[
          "https://ae01.alicdn.com/kf/G.jpg?width=800","https://h.example/x.jpgs/y.png_1.png"]}})"),
       {"https://ae01.alicdn.com/kf/G.jpg?width=800", "https://h.example/x.jpgs/y.png"},
       {},
       ""},
      {"// addresses are https, the description's too",
       WithResult(R"({"HEADER_IMAGE_PC":{"imagePathList":["//ae01.alicdn.com/kf/H.jpg_.webp"]},
          "DESC":{"pcDescUrl":"//pdp.aliexpress-media.com/desc.htm?productId=1&key=k"}})"),
       {"https://ae01.alicdn.com/kf/H.jpg"},
       {},
       "https://pdp.aliexpress-media.com/desc.htm?productId=1&key=k"},
      {"the older productSKUPropertyList",
       WithResult(R"({"SKU":{"productSKUPropertyList":[{"skuPropertyValues":[
          {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/K.jpg_640x640.jpg"},
          {"skuPropertyTips":"no picture"}]}]}})"),
       {},
       {"https://ae01.alicdn.com/kf/K.jpg"},
       ""},
      {"skuProperties wins over productSKUPropertyList",
       WithResult(R"({"SKU":{"skuProperties":[{"skuPropertyValues":[
          {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/New.jpg"}]}],
          "productSKUPropertyList":[{"skuPropertyValues":[
          {"skuPropertyImagePath":"https://ae01.alicdn.com/kf/Old.jpg"}]}]}})"),
       {},
       {"https://ae01.alicdn.com/kf/New.jpg"},
       ""},
      {"entries that are not non-empty strings are passed over",
       WithResult(R"({"HEADER_IMAGE_PC":{"imagePathList":["",7,null,{"a":1},"https://a/L.jpg"]},
          "SKU":{"skuProperties":[{"skuPropertyValues":[{"skuPropertyImagePath":""},
          {"skuPropertyImagePath":5}]},{"skuPropertyValues":"x"},7]},
          "DESC":{"pcDescUrl":42}})"),
       {"https://a/L.jpg"},
       {},
       ""},
      {"a result naming nothing", WithResult("{}"), {}, {}, ""},
      {"a member nested 100 000 deep beside the pictures",
       WithResult(R"({"deep":)" + std::string(100000, '[') + std::string(100000, ']') +
                  R"(,"HEADER_IMAGE_PC":{"imagePathList":["https://a/P.jpg"]}})"),
       {"https://a/P.jpg"},
       {},
       ""},
      {"numbers out of range beside the pictures",
       WithResult(R"({"PRICE":{"max":1e999,"min":-1e999},
          "HEADER_IMAGE_PC":{"imagePathList":["https://a/Q.jpg"]}})"),
       {"https://a/Q.jpg"},
       {},
       ""},
      {"an answer without ret is read",
       R"({"data":{"result":{"HEADER_IMAGE_PC":{"imagePathList":["https://a/M.jpg"]}}}})",
       {"https://a/M.jpg"},
       {},
       ""},
      {"braces and parentheses inside strings of a JSONP answer",
       R"J(cb({"data":{"result":{"HEADER_IMAGE_PC":{"imagePathList":["https://a/N).jpg"]},
          "DESC":{"pcDescUrl":"https://a/d?x={(})"}}},"ret":["SUCCESS::ok"]}))J",
       {"https://a/N).jpg"},
       {},
       "https://a/d?x={(})"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<ProductPage> page = ReadSiteApiPage(row.text);
    // This holds for the rows with 100 000 nested brackets and with 1e999 too: a member the reader
    // has no use for must not cost the product its pictures.
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_EQ(page->main.addresses, row.main);
    EXPECT_EQ(page->sku.addresses, row.sku);
    // A description address that is no string, such as 42, has to leave desc_url empty and not
    // fail the page.
    EXPECT_EQ(page->desc_url, row.desc);
  }
}

// Each row stops Read at one of its checks: the wrapper, the parse, "ret" or data.result.
TEST(ReadSiteApiPage, FailsWithItsCause) {
  struct Row {
    const char* name;
    std::string text;
    const char* detail;
  };
  // The refusal in JSONP carries a data.result as well, which shows that "ret" is judged first.
  // The first 300 bytes of kAnswer still open with "{", so they get past JsonText and fail in the
  // parse, with another detail than the HTML page. The JSON array never reaches the parse, because
  // JsonText accepts only "{" or a callback name at the start. The row with "result":[1] has no
  // "ret" and so goes straight to the check of data.result.
  const Row kRows[] = {
      {"the site's failure code",
       R"({"api":"mtop.aliexpress.pdp.pc.query","data":{},"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"],"v":"1.0"})",
       "answered FAIL_SYS_ILLEGAL_ACCESS::非法请求"},
      {"a failure code in JSONP, even with a result",
       R"(mtopjsonp1({"data":{"result":{}},"ret":["FAIL_SYS_TOKEN_EXOIRED::令牌过期"]}))",
       "answered FAIL_SYS_TOKEN_EXOIRED"},
      {"no data.result", R"({"data":{},"ret":["SUCCESS::调用成功"]})", "no data.result"},
      {"data.result that is not an object", R"({"data":{"result":[1]}})", "no data.result"},
      {"an HTML page", "<html><body>Captcha Interception</body></html>", "not JSON or JSONP"},
      {"an empty body", "", "not JSON or JSONP"},
      {"a truncated answer", std::string(kAnswer.substr(0, 300)), "not a JSON object"},
      {"JSONP without its closing parenthesis", "cb({\"data\":{\"result\":{}}}",
       "not JSON or JSONP"},
      {"a callback name starting with a digit", "1cb({})", "not JSON or JSONP"},
      {"a JSON array", "[1,2]", "not JSON or JSONP"},
      // A page's script received this nested 75 000 deep; reading it once overflowed
      // the stack.
      {"a ret nested 75 000 deep",
       R"({"ret":)" + std::string(75000, '[') + std::string(75000, ']') + "}",
       "a \"ret\" that is not text"},
      {"a ret holding an object", R"({"data":{"result":{}},"ret":[{"code":"SUCCESS"}]})",
       "a \"ret\" that is not text"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<ProductPage> page = ReadSiteApiPage(row.text);
    ASSERT_FALSE(page);
    // The code is the same for all these failures; only the detail tells them apart.
    EXPECT_EQ(page.error().code, base::ErrorCode::kDecode);
    EXPECT_NE(page.error().detail.find(row.detail), std::string::npos) << page.error().detail;
  }
}

// The verdict depends on the first "ret" entry and on data.url, so the rows vary these two, with
// and without a wrapper.
TEST(JudgeSiteApiAnswer, TellsTheRobotCheckFromOtherFailures) {
  using V = SiteApiVerdict;
  struct Row {
    const char* name;
    std::string text;
    V want;
    const char* cause;  // part of the cause; "" for a product
  };
  // The first validation row qualifies twice, by its code and by its data.url, and its cause
  // starts with the first of its two "ret" entries. The FAIL_SYS_X row qualifies by the address
  // alone, which its cause shows in parentheses. The illegal access, the service that is down and
  // the offline item are refusals too, but with neither a listed prefix nor such an address they
  // are kFailed. The HTML page yields no code at all, so it is kFailed as well.
  const Row kRows[] = {
      {"success", std::string(kAnswer), V::kProduct, ""},
      {"success in JSONP", "mtopjsonp3(" + std::string(kAnswer) + ")", V::kProduct, ""},
      {"the validation the site asks for once a client asks too fast",
       R"({"api":"mtop.aliexpress.pdp.pc.query","data":{"url":"https://www.aliexpress.com:443//pdp/_____tmd_____/punish?x5secdata=xd1"},"ret":["FAIL_SYS_USER_VALIDATE","RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试!"],"v":"1.0"})",
       V::kRobotCheck, "answered FAIL_SYS_USER_VALIDATE"},
      {"RGV587 first", R"({"data":{},"ret":["RGV587_ERROR::SM::哎哟喂,被挤爆啦"]})",
       V::kRobotCheck, "answered RGV587_ERROR::SM"},
      {"an expired token", R"({"data":{},"ret":["FAIL_SYS_TOKEN_EXOIRED::令牌过期"]})",
       V::kRobotCheck, "answered FAIL_SYS_TOKEN_EXOIRED"},
      {"an empty token", R"({"data":{},"ret":["FAIL_SYS_TOKEN_EMPTY::令牌为空"]})",
       V::kRobotCheck, "FAIL_SYS_TOKEN_EMPTY"},
      {"an unknown code whose data.url is the robot check",
       R"({"data":{"url":"https://h/_____tmd_____/punish"},"ret":["FAIL_SYS_X::x"]})",
       V::kRobotCheck, "FAIL_SYS_X::x (https://h/_____tmd_____/punish)"},
      {"a JSONP wrapper around a validation",
       R"(mtopjsonp2({"data":{},"ret":["FAIL_SYS_USER_VALIDATE::请验证"]}))",
       V::kRobotCheck, "FAIL_SYS_USER_VALIDATE"},
      {"an unknown failure names its ret",
       R"({"data":{},"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"]})", V::kFailed,
       "answered FAIL_SYS_ILLEGAL_ACCESS::非法请求"},
      {"the service down", R"({"ret":["FAIL_SYS_SERVICE_UNAVAILABLE::服务不可用"]})",
       V::kFailed, "FAIL_SYS_SERVICE_UNAVAILABLE"},
      {"a JSONP wrapper around an unknown failure",
       R"( mtopjsonp1({"data":{},"ret":["FAIL_BIZ_ITEM_OFFLINE::商品已下架"]});)",
       V::kFailed, "answered FAIL_BIZ_ITEM_OFFLINE"},
      {"empty", "", V::kFailed, "not JSON or JSONP"},
      {"blanks only", " \r\n", V::kFailed, "not JSON or JSONP"},
      {"not JSON: an HTML page", "<html><body>busy</body></html>", V::kFailed,
       "not JSON or JSONP"},
      {"success without a result", R"({"data":{},"ret":["SUCCESS::调用成功"]})",
       V::kFailed, "no data.result"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const SiteApiReading reading = JudgeSiteApiAnswer(row.text);
    EXPECT_EQ(reading.verdict, row.want);
    // An empty row.cause is found at position 0 of any string, so for products this line proves
    // nothing and the emptiness is checked below.
    EXPECT_NE(reading.cause.find(row.cause), std::string::npos) << reading.cause;
    // The product is filled in only for this verdict; otherwise it is a default ProductPage.
    if (row.want == V::kProduct) {
      EXPECT_TRUE(reading.cause.empty());
      EXPECT_EQ(reading.product.format, PageFormat::kSiteApi);
      // Three of the four SKU values in kAnswer have a picture: white, black and the plug's, but
      // not "CHINA".
      EXPECT_EQ(reading.product.sku.addresses.size(), 3u);
    }
  }
}

}  // namespace
}  // namespace harvest
