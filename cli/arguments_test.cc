/*
 * Checks how cli::ParseArguments turns a vector of words into cli::Arguments or into an error
 * text, and how CaptionSettingsFor and PictureSettingsFor lay the parsed options over a settings
 * file. Most tests are tables: a loop parses each row's words and compares the outcome, with
 * SCOPED_TRACE naming the row that failed. The two settings tests instead write a velmar.conf into
 * a temporary folder and hand it over with --settings, so the user's own file does not decide the
 * outcome. They then rewrite the same file with a bad value to see the error name it.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/temp_folder.h"

// Each row is compared on all the listed fields, not just the one it sets, so an option that
// spills into another field fails too.
TEST(ParseArguments, AcceptedForms) {
  using harvest::HarvestTarget;
  // Rows fill this struct by position. The members from events on carry defaults, so a row can
  // stop at the last one it changes; a new member belongs at the end, with a default, or the
  // values of existing rows shift.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string list, out, caption;
    HarvestTarget target;
    bool has_caption, help;
    std::string events = "";
    bool legacy = false;
    int max_pictures = harvest::kDefaultMaxPictures;
    std::string cookies = "";
    // Written as a number rather than harvest::kDefaultConnections, so a change of that default
    // shows up here.
    int connections = 4;
    int jobs = 0;
    int host_connections = harvest::kDefaultHostConnections;
  };
  // A row that sets a late member has to spell out those before it: "host connections" repeats 4
  // and 0 for connections and jobs only to reach its 32.
  const Row kRows[] = {
      {"defaults", {}, "", "", "", HarvestTarget::kMain, false, false},
      {"every option with a separate value",
       {"--list", "jobs.txt", "--mode", "all", "--out", "pics", "--caption", "abc",
        "--events", "e.jsonl", "--max-pictures", "1000"},
       "jobs.txt",
       "pics",
       "abc",
       HarvestTarget::kAll,
       true,
       false,
       "e.jsonl",
       false,
       1000},
      {"name=value form",
       {"--mode=desc", "--out=/tmp/x", "--events=run.jsonl"},
       "",
       "/tmp/x",
       "",
       HarvestTarget::kDescription,
       false,
       false,
       "run.jsonl"},
      {"mode main", {"--mode", "main"}, "", "", "", HarvestTarget::kMain, false, false},
      {"UTF-8 caption is kept as given",
       {"--caption", "官网"},
       "",
       "",
       "官网",
       HarvestTarget::kMain,
       true,
       false},
      {"help", {"--help"}, "", "", "", HarvestTarget::kMain, false, true},
      {"legacy", {"--legacy"}, "", "", "", HarvestTarget::kMain, false, false, "", true},
      {"cookies",
       {"--cookies", "cookies.txt"},
       "",
       "",
       "",
       HarvestTarget::kMain,
       false,
       false,
       "",
       false,
       harvest::kDefaultMaxPictures,
       "cookies.txt"},
      {"connections and jobs",
       {"--connections", "1", "--jobs=3"},
       "",
       "",
       "",
       HarvestTarget::kMain,
       false,
       false,
       "",
       false,
       harvest::kDefaultMaxPictures,
       "",
       1,
       3},
      {"host connections",
       {"--host-connections=32"},
       "",
       "",
       "",
       HarvestTarget::kMain,
       false,
       false,
       "",
       false,
       harvest::kDefaultMaxPictures,
       "",
       4,
       0,
       32},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<cli::Arguments> parsed = cli::ParseArguments(row.args);
    // Leaves the whole test at the first row that fails to parse, because the lines below read
    // through the result and need a value in it.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    // No row passes --wait, so the field has to stay empty. Empty means the default spacing, which
    // is not the same as the zero milliseconds of "--wait 0".
    EXPECT_FALSE(parsed->wait.has_value());
    EXPECT_EQ(parsed->list, row.list);
    EXPECT_EQ(parsed->out, row.out);
    EXPECT_EQ(parsed->caption, row.caption);
    EXPECT_EQ(parsed->target, row.target);
    EXPECT_EQ(parsed->has_caption, row.has_caption);
    EXPECT_EQ(parsed->help, row.help);
    EXPECT_EQ(parsed->events, row.events);
    EXPECT_EQ(parsed->legacy, row.legacy);
    EXPECT_EQ(parsed->max_pictures, row.max_pictures);
    EXPECT_EQ(parsed->cookies, row.cookies);
    EXPECT_EQ(parsed->connections, row.connections);
    EXPECT_EQ(parsed->jobs, row.jobs);
    EXPECT_EQ(parsed->host_connections, row.host_connections);
  }
}

// The full error text is compared, so rewording a message means changing its row. Rows on number
// ranges sit just outside the bounds, such as 0 and 65 for the 1 to 64 connections. Bad caption
// and picture values give the option's name, then the Chinese text about the setting.
TEST(ParseArguments, RejectedForms) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // The whole message expected in Error::detail. For options that exclude each other it does not
    // follow the order or spelling given: "--only-failed --again" is reported with --again first,
    // and "-q --verbose" as -q and -v.
    std::string detail;
  };
  const Row kRows[] = {
      {"unknown option", {"--fast"}, "unknown argument: --fast"},
      {"a stray word", {"jobs.txt"}, "unknown argument: jobs.txt"},
      {"missing value", {"--list"}, "--list needs a value"},
      {"empty value", {"--out="}, "--out needs a value"},
      {"bad mode", {"--mode", "sku"}, "--mode must be main, desc, all or video, not sku"},
      {"legacy takes no value", {"--legacy=yes"}, "unknown argument: --legacy=yes"},
      {"picture bound not a number",
       {"--max-pictures", "10k"},
       "--max-pictures must be a number from 1 to 1000000, not 10k"},
      {"wait that is not a number of seconds",
       {"--wait", "-1"},
       "--wait must be a number of seconds from 0 to 3600, not -1"},
      {"wait past an hour",
       {"--wait=3601"},
       "--wait must be a number of seconds from 0 to 3600, not 3601"},
      {"picture bound of zero",
       {"--max-pictures=0"},
       "--max-pictures must be a number from 1 to 1000000, not 0"},
      {"no connections",
       {"--connections=0"},
       "--connections must be a number from 1 to 64, not 0"},
      {"too many connections",
       {"--connections", "65"},
       "--connections must be a number from 1 to 64, not 65"},
      {"no host connections",
       {"--host-connections", "0"},
       "--host-connections must be a number from 1 to 64, not 0"},
      {"jobs not a number",
       {"--jobs", "all"},
       "--jobs must be a number from 1 to 1024, not all"},
      {"caption that is not UTF-8",
       {"--caption", "\xB9\xD9"},
       "--caption must be UTF-8 text"},
      {"a caption past 200 characters, for the legacy reading too",
       {"--legacy", "--caption", std::string(201, 'x')},
       "--caption: 水印文字最多 200 个字，这段有 201 个字"},
      {"cookies with the legacy reading",
       {"--legacy", "--cookies", "c.txt"},
       "--cookies cannot be used with --legacy"},
      {"a browser use that does not exist",
       {"--browser", "headless"},
       "--browser must be auto, never, always or visible, not headless"},
      {"browser names are lower case",
       {"--browser=Auto"},
       "--browser must be auto, never, always or visible, not Auto"},
      {"version takes no value", {"--version=1"}, "unknown argument: --version=1"},
      {"again and only the failed ones",
       {"--only-failed", "--again"},
       "--again and --only-failed exclude each other"},
      {"again takes no value", {"--again=1"}, "unknown argument: --again=1"},
      {"quiet and verbose", {"-q", "--verbose"}, "-q and -v exclude each other"},
      {"a list and addresses",
       {"--list", "web.txt", "https://a/item/1.html"},
       "give either --list or product addresses, not both"},
      {"a dry run of the legacy reading",
       {"--legacy", "--dry-run"},
       "--dry-run cannot be used with --legacy"},
      {"a proxy without its scheme",
       {"--proxy", "127.0.0.1:3128"},
       "--proxy must be an address with its scheme (http://host:port, "
       "socks5://host:port), "
       "not 127.0.0.1:3128"},
      // Only parsed: the marketplace's name is compared as text, never looked up.
      {"an address without its scheme",
       {"www.aliexpress.com/item/1.html"},
       "unknown argument: www.aliexpress.com/item/1.html"},
      {"retries past ten",
       {"--retries", "11"},
       "--retries must be a number from 0 to 10, not 11"},
      {"retries not a number",
       {"--retries=-1"},
       "--retries must be a number from 0 to 10, not -1"},
      {"opacity out of range",
       {"--caption-opacity", "0"},
       "--caption-opacity: 水印不透明度要在 1 到 100 之间，不能是“0”"},
      {"a colour by name",
       {"--caption-colour=red"},
       "--caption-colour: 水印颜色要写成 #rrggbb（例如 #ff0000），不能是“red”"},
      {"a position that does not exist",
       {"--caption-position", "left"},
       "--caption-position: 水印位置只能是 middle、top 或 bottom，不能是“left”"},
      {"size past the bound",
       {"--caption-size=401"},
       "--caption-size: 水印大小要在 25% 到 400% 之间，不能是“401”"},
      {"a shop without a preset",
       {"--preset", "etsy"},
       "--preset: 图片预设只能是 original、shopee、ozon、amazon、mercadolibre 或 "
       "custom，不能是“etsy”"},
      {"a fit without its height",
       {"--fit=1200"},
       "--fit: 图片尺寸要写成 宽x高（例如 1200x1200，每边 1 到 65500），或者 none，"
       "不能是“1200”"},
      {"picture options are the current reading's",
       {"--legacy", "--preset", "shopee"},
       "--preset cannot be used with --legacy"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<cli::Arguments> parsed = cli::ParseArguments(row.args);
    // error() may be read only when there is no value, so a row that parses by mistake has to stop
    // the test here.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().detail, row.detail);
  }
}

// Covers three cases on one path: options over a file, the file alone, and a file with a bad
// value.
TEST(CaptionSettingsFor, OptionsGoOverTheSettingsFile) {
  const testing_support::TempFolder folder("cli_settings_");
  const std::string path = (folder / "velmar.conf").string();
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before anything reads it. Binary mode keeps the line ends as plain LF on Windows.
  std::ofstream(path, std::ios::binary)
      << "[caption]\ntext=\"Tiếng Việt, "
         "✓\"\ncolour=#00ff00\nopacity=70\nlogo=/x/logo.png\n";
  // "--logo=" is accepted with an empty value, unlike "--out=", because emptying the logo is how
  // the command line takes away the one the file sets.
  base::Result<cli::Arguments> parsed =
      cli::ParseArguments({"--settings", path, "--caption-opacity=40",
                           "--logo=", "--caption", "官网 🙂"});
  ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
  EXPECT_EQ(parsed->caption, "官网 🙂")
      << "the legacy reading's caption, UTF-8 as given";
  const base::Result<harvest::CaptionSettings> settings =
      cli::CaptionSettingsFor(*parsed);
  ASSERT_TRUE(settings.has_value()) << settings.error().detail;
  EXPECT_EQ(settings->text, "官网 🙂");
  // No option names a colour, so the file's #00ff00 has to come through, with green at 0xff, which
  // is 255.
  EXPECT_EQ(settings->colour.green, 255) << "from the file";
  // The option's 40 replaces the file's 70.
  EXPECT_EQ(settings->opacity, 40);
  EXPECT_EQ(settings->logo, "");

  // The same file without caption options: its own text and opacity come back, which shows that
  // the values above were overridden and not misread. The quotes around the text in the file are
  // not part of the value.
  const base::Result<harvest::CaptionSettings> file_only =
      cli::CaptionSettingsFor(cli::ParseArguments({"--settings", path}).value());
  ASSERT_TRUE(file_only.has_value());
  EXPECT_EQ(file_only->text, "Tiếng Việt, ✓");
  EXPECT_EQ(file_only->opacity, 70);

  // Opening the stream empties the file first, so opacity=0, below the lowest allowed 1, is now
  // its only setting.
  std::ofstream(path, std::ios::binary) << "[caption]\nopacity=0\n";
  const base::Result<harvest::CaptionSettings> bad =
      cli::CaptionSettingsFor(cli::ParseArguments({"--settings", path}).value());
  ASSERT_FALSE(bad.has_value());
  // Looks only for the path within the message. The command line itself is valid here, so the user
  // has to be told which file holds the bad value.
  EXPECT_NE(bad.error().detail.find(path), std::string::npos) << bad.error().detail;
  std::filesystem::remove(path);
}

// The order of strength, weakest first: the file's preset, the file's other values, the preset
// given as an option, then the other picture options. Neither the order of lines in the file nor
// that of the options changes this.
TEST(PictureSettingsFor, OptionsGoOverTheSettingsFileAndThePreset) {
  const testing_support::TempFolder folder("cli_pictures_");
  const std::string path = (folder / "velmar.conf").string();
  // As the window writes it: the preset, and the caption boxes.
  std::ofstream(path, std::ios::binary)
      << "[pictures]\ncaption-on=desc\npreset=ozon\nmax-sku=3\n";
  const base::Result<harvest::PictureSettings> file_only =
      cli::PictureSettingsFor(cli::ParseArguments({"--settings", path}).value());
  ASSERT_TRUE(file_only.has_value()) << file_only.error().detail;
  EXPECT_EQ(file_only->preset, harvest::PicturePreset::kOzon);
  // The file has no fit line, so 900 comes from the ozon preset.
  EXPECT_EQ(file_only->fit_width, 900);
  // The file's own max-sku goes over whatever its preset sets.
  EXPECT_EQ(file_only->max_sku, 3);
  // caption-on=desc stands before preset=ozon in the file and still holds, so the preset did not
  // overwrite it: sku pictures are off and desc pictures on.
  EXPECT_FALSE(harvest::CaptionOn(*file_only, harvest::PictureKind::kSku));
  EXPECT_TRUE(harvest::CaptionOn(*file_only, harvest::PictureKind::kDesc));

  // --max-file-size is put before --preset on purpose: a preset applied in the order given could
  // overwrite it.
  base::Result<cli::Arguments> parsed =
      cli::ParseArguments({"--settings", path, "--max-file-size=200K", "--preset",
                           "shopee", "--fit", "1000x1000", "--caption-on=main,sku"});
  ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
  const base::Result<harvest::PictureSettings> settings =
      cli::PictureSettingsFor(*parsed);
  ASSERT_TRUE(settings.has_value()) << settings.error().detail;
  EXPECT_EQ(settings->preset, harvest::PicturePreset::kShopee);
  EXPECT_EQ(settings->fit_width, 1000) << "an explicit option goes over the preset";
  // 200K counts in KiB: 200 * 1024 = 204800 bytes.
  EXPECT_EQ(settings->max_file_bytes, 200u * 1024) << "whatever their order";
  EXPECT_EQ(settings->max_main, 8) << "from the preset";
  // The file's max-sku=3 is gone, because a preset given as an option replaces the file's counts
  // as well.
  EXPECT_EQ(settings->max_sku, 0) << "the preset sets every count";
  EXPECT_TRUE(harvest::CaptionOn(*settings, harvest::PictureKind::kMain));
  // --caption-on=main,sku replaces the file's list rather than adding to it, so desc is now off.
  EXPECT_FALSE(harvest::CaptionOn(*settings, harvest::PictureKind::kDesc));

  // "big" is neither a width and height nor none, so reading the file has to fail, again with its
  // path in the message.
  std::ofstream(path, std::ios::binary) << "[pictures]\nfit=big\n";
  const base::Result<harvest::PictureSettings> bad =
      cli::PictureSettingsFor(cli::ParseArguments({"--settings", path}).value());
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().detail.find(path), std::string::npos) << bad.error().detail;
  std::filesystem::remove(path);
}

// K, M and G are powers of 1024, in either case, after a whole number: 64K is 64 * 1024 = 65536.
// The top is 1048576G, 2^20 * 2^30 = 2^50 bytes, and one G more is refused. The last row is a
// number too large for 64 bits.
TEST(ParseArguments, ProductBytesTakeANumberWithAUnit) {
  const struct {
    const char* text;
    // Zero can stand for a refusal because zero bytes is itself not an accepted value.
    std::uint64_t want;  // 0: refused
  } kRows[] = {{"1", 1},
               {"1500", 1500},
               {"64K", 65536},
               {"300m", 300ull << 20},
               {"1G", 1ull << 30},
               {"1048576G", 1ull << 50},
               {"1048577G", 0},
               {"0", 0},
               {"0G", 0},
               {"G", 0},
               {"1.5G", 0},
               {"1T", 0},
               {"-1", 0},
               {"99999999999999999999", 0}};
  EXPECT_EQ(cli::ParseArguments({})->max_product_bytes, 1ull << 30) << "the default";
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    base::Result<cli::Arguments> parsed =
        cli::ParseArguments({"--max-product-bytes", row.text});
    if (row.want == 0) {
      ASSERT_FALSE(parsed.has_value());
      // Whatever is wrong with the value, the message is the same and ends with the text as typed.
      EXPECT_EQ(parsed.error().detail,
                std::string("--max-product-bytes must be a number of bytes from 1 to "
                            "1048576G (K, M and G for KiB, MiB and GiB), not ") +
                    row.text);
    } else {
      ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
      EXPECT_EQ(parsed->max_product_bytes, row.want);
    }
  }
}

// Seconds become milliseconds, so 1.25 gives 1250. Both ends of the range, 0 and 3600, are
// accepted.
TEST(ParseArguments, WaitTakesWholeAndDecimalSeconds) {
  const struct {
    const char* text;
    long long want_ms;
  } kRows[] = {{"3", 3000}, {"0", 0}, {"0.5", 500}, {"1.25", 1250}, {"3600", 3'600'000}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    base::Result<cli::Arguments> parsed = cli::ParseArguments({"--wait", row.text});
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    // Zero seconds is a given value, so the field must be filled even for "0".
    ASSERT_TRUE(parsed->wait.has_value());
    EXPECT_EQ(parsed->wait->count(), row.want_ms);
  }
  // Refused are exponents, spaces, units, a point without digits on both sides, a fraction finer
  // than a millisecond (0.0001) and anything past the hour, even by one millisecond. Only the
  // refusal is checked, not the message.
  for (const char* bad : {"", "1e3", " 3", "3s", ".", ".5", "3.", "0.0001", "3600.001"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(cli::ParseArguments({std::string("--wait=") + bad}).has_value());
  }
}

TEST(ParseArguments, BrowserUseAndVersion) {
  const struct {
    std::vector<std::string> args;
    harvest::BrowserUse want;
  } kRows[] = {
      {{}, harvest::BrowserUse::kAuto},
      {{"--browser", "never"}, harvest::BrowserUse::kNever},
      {{"--browser=always"}, harvest::BrowserUse::kAlways},
      {{"--browser", "visible"}, harvest::BrowserUse::kVisible},
  };
  for (const auto& row : kRows) {
    // back() needs a non-empty vector, and the row for the default has no arguments.
    SCOPED_TRACE(row.args.empty() ? "default" : row.args.back());
    base::Result<cli::Arguments> parsed = cli::ParseArguments(row.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    EXPECT_EQ(parsed->browser, row.want);
    EXPECT_FALSE(parsed->version);
  }
  // --version is accepted on its own and does no more here than set its flag.
  base::Result<cli::Arguments> version = cli::ParseArguments({"--version"});
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(version->version);
}

// Giving the same rule twice is accepted; only --again together with --only-failed is refused, as
// RejectedForms shows.
TEST(ParseArguments, WhatARunDoesWithProductsDoneBefore) {
  const struct {
    std::vector<std::string> args;
    harvest::RepeatRule want;
  } kRows[] = {
      {{}, harvest::RepeatRule::kSkipDone},
      {{"--again"}, harvest::RepeatRule::kAgain},
      {{"--only-failed"}, harvest::RepeatRule::kOnlyFailed},
      {{"--only-failed", "--only-failed"}, harvest::RepeatRule::kOnlyFailed},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.args.empty() ? "default" : row.args.back());
    base::Result<cli::Arguments> parsed = cli::ParseArguments(row.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
    EXPECT_EQ(parsed->repeat, row.want);
  }
  EXPECT_EQ(cli::ParseArguments({}).value().retries, 3);
  EXPECT_FALSE(cli::ParseArguments({}).value().wait_for_folder);
  EXPECT_TRUE(cli::ParseArguments({"--wait-for-folder"}).value().wait_for_folder);
  // Both ends of the range from 0 to 10 are accepted; 11 is refused in RejectedForms.
  EXPECT_EQ(cli::ParseArguments({"--retries=0"}).value().retries, 0);
  EXPECT_EQ(cli::ParseArguments({"--retries", "10"}).value().retries, 10);
}

// Addresses may stand between options and keep their order. The "=" signs in an address's query do
// not make it a --name=value option.
TEST(ParseArguments, CommandLineHabits) {
  const base::Result<cli::Arguments> parsed = cli::ParseArguments(
      {"https://a/item/1.html?x=1&y=2", "-q", "--dry-run", "http://b/item/2.html",
       "--events", "-", "--proxy=socks5h://127.0.0.1:1080"});
  ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
  EXPECT_EQ(parsed->addresses, (std::vector<std::string>{"https://a/item/1.html?x=1&y=2",
                                                         "http://b/item/2.html"}));
  EXPECT_TRUE(parsed->quiet);
  EXPECT_FALSE(parsed->verbose);
  EXPECT_TRUE(parsed->dry_run);
  // A lone "-" is taken as the option's value, not as another option; --list below does the same.
  EXPECT_EQ(parsed->events, "-");
  EXPECT_EQ(parsed->proxy, "socks5h://127.0.0.1:1080");
  EXPECT_EQ(cli::ParseArguments({"--list", "-"}).value().list, "-");
  EXPECT_TRUE(cli::ParseArguments({"--verbose"}).value().verbose);
  EXPECT_TRUE(cli::ParseArguments({"-v"}).value().verbose);
  EXPECT_TRUE(cli::ParseArguments({"--quiet"}).value().quiet);
}
