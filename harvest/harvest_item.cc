#include "harvest/harvest_item.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/result.h"
#include "harvest/item_line.h"
#include "harvest/texts.h"
#include "imaging/stamp_caption.h"
#include "net/download_to_file.h"
#include "net/fetch_page.h"
#include "net/fetch_raw.h"
#include "text/matcher.h"
#include "text/normalize_lines.h"
#include "text/replace_all.h"
#include "text/text_between.h"

namespace harvest {
namespace {

struct Pass {
  const std::string* subject;
  const char* pattern;
  const char* first_mode;  // the two mode digits that make this pass write pictures
  const char* second_mode;
  const char* file_prefix;
  const char* log_prefix;
};

// The fields are read where they are needed, so a line without them fails at that step.
base::Result<std::string> Field(const std::vector<std::string>& fields, std::size_t n) {
  if (n >= fields.size()) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "the line has no field " + std::to_string(n));
  }
  return fields[n];
}

std::string PicturePath(const RunState& run, const std::string& item_id,
                        const char* prefix, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%.3d.jpg", number);
  return run.save_folder + item_id + "/" + prefix + name;
}

base::Result<void> RunPass(const RunState& run, const std::vector<std::string>& fields,
                           const Pass& pass, text::Matcher& matcher) {
  matcher.SetSubject(text::NormalizeLines(*pass.subject));
  matcher.SetPattern(pass.pattern);
  int image_counter = 0;
  for (;;) {
    base::Result<bool> found = matcher.NextMatch();
    if (!found) return std::unexpected(found.error());
    if (!*found) return {};
    base::Result<std::string> mode = Field(fields, 3);
    if (!mode) return std::unexpected(mode.error());
    if (*mode == pass.first_mode || *mode == pass.second_mode) {
      const int number = image_counter + 1;
      const std::string path = PicturePath(run, fields[2], pass.file_prefix, number);
      const bool stored = net::DownloadToFile(matcher.Group(1), path);
      // Stamped whether or not the download succeeded: a failed one left no picture
      // or the one that was there, and stamping leaves what it cannot read alone.
      imaging::StampCaption(path, run.caption, path);
      if (stored)
        run.log->AppendLog(pass.log_prefix + std::to_string(number) + " is OK!");
    }
    ++image_counter;
  }
}

base::Result<void> TryHarvestItem(const RunState& run, std::size_t index) {
  const std::vector<std::string> fields = SplitItemLine(run.url_list.at(index));
  base::Result<std::string> address = Field(fields, 0);
  if (!address) return std::unexpected(address.error());

  base::Result<std::string> page =
      net::FetchPage(text::ReplaceAll(*address, "https", "http"), true);
  if (!page) return std::unexpected(page.error());
  const std::string page_text = text::NormalizeLines(*page);
  const std::string sku_block =
      text::TextBetween(page_text, R"(<ul id="j-sku-list-3")", "</ul>");
  const std::string main_block =
      text::TextBetween(page_text, "window.runParams.imageBigViewURL=", "]");
  const std::string desc_url = text::ReplaceAll(
      text::TextBetween(page_text, R"(window.runParams.detailDesc=")", "\""), "https",
      "http");
  const std::string desc_page = net::FetchRaw(desc_url, false);

  base::Result<std::string> number = Field(fields, 1);
  if (!number) return std::unexpected(number.error());
  base::Result<std::string> item_id = Field(fields, 2);
  if (!item_id) return std::unexpected(item_id.error());
  const Texts& texts = GbkTexts();
  run.log->AppendLog(std::string(kAsterisks) + "\r\n" + texts.start_intro + *number +
                     texts.start_middle + item_id->substr(0, 30) + texts.start_outro);

  text::Matcher matcher;
  const Pass passes[] = {
      {&sku_block, R"re(<img src="(.*?)_50x50.jpg)re", "0", "2", "[B]SKU_",
       "DownLoading_SKU_ "},
      {&main_block, R"re("(.*?)")re", "0", "2", "[A]Main_", "DownLoading_Main_ "},
      {&desc_page, R"re(src="(.*?)")re", "1", "2", "[C]DESC_", "DownLoading_DESC_ "},
  };
  for (const Pass& pass : passes) {
    if (base::Result<void> done = RunPass(run, fields, pass, matcher); !done) return done;
  }

  run.log->AppendLog(std::string(kAsterisks) + "\r\n" + texts.end_intro + *number +
                     texts.end_middle + std::to_string(run.item_total));
  return {};
}

}  // namespace

void HarvestItem(const RunState& run, std::size_t index) {
  // One product's failure ends that product only; the user sees the fixed skip line.
  bool failed = true;
  try {
    failed = !TryHarvestItem(run, index).has_value();
  } catch (...) {
  }
  if (failed) run.log->AppendLog(GbkTexts().skip_line);
}

}  // namespace harvest
