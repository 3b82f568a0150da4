#include "harvest/run_csv.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/replace_file.h"
#include "base/system_path.h"
#include "harvest/failure_cause.h"
#include "harvest/item_line.h"

namespace harvest {

namespace {

// Two runs within one second still get a file each: the folder's lock keeps them apart
// in time, so the first free name stays free.
base::SystemPath FreeName(const base::SystemPath& save_folder, const std::string& stamp) {
  // With the plain name taken, the search tries "-2", then "-3" and so on. Given an error_code,
  // exists answers false on failure instead of throwing, so a folder that cannot be examined ends
  // the search at the name in hand.
  base::SystemPath path = save_folder + "velmar-run-" + stamp + ".csv";
  std::error_code error;
  for (int n = 2; std::filesystem::exists(path.fs(), error) && n < 1000; ++n)
    path = save_folder + "velmar-run-" + stamp + "-" + std::to_string(n) + ".csv";
  return path;
}

}  // namespace

// path_ is built from the member save_folder_, since the parameter has been moved from by then.
// This relies on the header declaring save_folder_ before path_. The name is chosen here, but no
// file is created until Write.
RunCsv::RunCsv(const std::vector<std::string>& lines,
               const std::vector<std::size_t>& products, base::SystemPath save_folder,
               std::string stamp, std::string preset)
    : blank_(lines.size(), false),
      save_folder_(std::move(save_folder)),
      path_(FreeName(save_folder_, stamp)),
      preset_(std::move(preset)) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    blank_[i] = lines[i].find_first_not_of(" \t") == std::string::npos;
  for (const std::size_t index : products)
    if (index < lines.size()) product_lines_[index] = lines[index];
}

// A product without an address is stored as "", which still counts as an entry: Text then does not
// fall back to the raw line.
void RunCsv::SetItems(const std::vector<ItemLine>& items) {
  std::lock_guard lock(mutex_);
  for (const auto& [index, line] : product_lines_)
    if (index < items.size()) item_addresses_[index] = items[index].address.value_or("");
}

void RunCsv::OnItemStart(const ItemStarted& event) {
  std::lock_guard lock(mutex_);
  started_[event.line] = event;
}

void RunCsv::OnItemEnd(const ItemEnded& event) {
  std::lock_guard lock(mutex_);
  ended_[event.line] = event;
}

// The apostrophe goes in before the quoting test, so it ends up inside the quotes: =a,b becomes
// "'=a,b". A sign further in, as in a=1, is left alone.
std::string CsvField(std::string_view utf8) {
  std::string field(utf8);
  if (!field.empty() &&
      std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos)
    field.insert(0, "'");
  if (field.find_first_of(",;\t\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string RunCsv::Text() const {
  std::lock_guard lock(mutex_);
  std::string text =
      "\xEF\xBB\xBFline,address,item id,title,outcome,sku,main,desc,failed "
      "pictures,folder,"
      "cause,cause code,preset,low resolution,video,variants\r\n";
  for (std::size_t line = 1; line <= blank_.size(); ++line) {
    const auto started = started_.find(line);
    const auto ended = ended_.find(line);
    // A list of a million blank lines would give a million rows that say nothing.
    if (blank_[line - 1] && started == started_.end() && ended == ended_.end()) continue;
    // The address comes from the best source at hand: the start event, then the prepared item,
    // then the first field of the line as loaded.
    std::string address;
    if (started != started_.end()) {
      address = started->second.address;
    } else if (const auto item = item_addresses_.find(line - 1);
               item != item_addresses_.end()) {
      address = item->second;
    } else if (const auto product = product_lines_.find(line - 1);
               product != product_lines_.end()) {
      const std::vector<std::string> fields =
          SplitItemLine(product->second, Reading::kCurrent);
      if (!fields.empty()) address = fields[0];
    }
    // The other lines that name no product of this run are rows too, numbered as in
    // the list; they say nothing more.
    if (address.empty() && ended == ended_.end()) {
      // The commas keep the row at the header's sixteen columns, fifteen of them empty.
      text += std::to_string(line) + ",,,,,,,,,,,,,,,\r\n";
      continue;
    }
    // These defaults stand for a product that started but never ended, too: it keeps its address
    // and item id and says "not-run" with zero counts.
    std::string item_id = started != started_.end() ? started->second.item_id : "";
    std::string outcome = "not-run", title, cause, code, folder, low_resolution, video,
                variants;
    int sku = 0, main = 0, desc = 0, failed = 0;
    if (ended != ended_.end()) {
      const ItemEnded& end = ended->second;
      // An end event without an id must not wipe out the one the start event gave.
      if (!end.item_id.empty()) item_id = end.item_id;
      outcome = std::string(OutcomeName(end.outcome));
      title = end.title;
      if (end.outcome != ItemOutcome::kHarvested) {
        cause = ItemCause(end);
        code = CauseId(end.cause_code);
      }
      sku = end.sku;
      main = end.main;
      desc = end.desc;
      failed = end.failed;
      video = end.video_url;
      // "value=file" pairs, in page order; a value whose picture was not stored
      // names no file.
      for (const VariantFile& variant : end.variants)
        variants += (variants.empty() ? "" : "; ") + variant.value + "=" + variant.file;
      for (const std::string& name : end.low_resolution)
        low_resolution += (low_resolution.empty() ? "" : " ") + name;
    }
    // The folder is named only if it exists on disk now. The check for an empty id matters because
    // save_folder_ + "" is the save folder itself, which would pass as the product's.
    std::error_code error;
    if (!item_id.empty() &&
        std::filesystem::is_directory((save_folder_ + item_id).fs(), error))
      folder = (save_folder_ + item_id).ToUtf8();
    // Outcome, code and preset go in unescaped, so they must stay free of separators and quotes;
    // text from pages goes through CsvField.
    text += std::to_string(line) + "," + CsvField(address) + "," + CsvField(item_id) +
            "," + CsvField(title) + "," + outcome + "," + std::to_string(sku) + "," +
            std::to_string(main) + "," + std::to_string(desc) + "," +
            std::to_string(failed) + "," + CsvField(folder) + "," + CsvField(cause) +
            "," + code + "," + preset_ + "," + CsvField(low_resolution) + "," +
            CsvField(video) + "," + CsvField(variants) + "\r\n";
  }
  return text;
}

// Text releases the mutex on return, so event threads are not held up while the file is written.
base::Result<base::SystemPath> RunCsv::Write() const {
  if (base::Result<void> written = base::ReplaceFile(path_.native(), Text()); !written)
    return std::unexpected(written.error());
  return path_;
}

}  // namespace harvest
