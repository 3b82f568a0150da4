// harvest/run_csv.h: a record of each run for the seller, as a CSV file in the save
// folder that spreadsheet programs open as it is: UTF-8 with a byte-order mark, one row
// per job-list line but blank ones (line, address, item id, the product's title from its
// page without the marketplace's suffix, outcome, SKU/main/description pictures stored,
// pictures failed, folder, the cause in the seller's words, the cause's code, the run's
// picture preset, the stored pictures smaller than the preset's shops take well, the
// product's video address, and its SKU values as "value=file" pairs).
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/system_path.h"
#include "harvest/item_line.h"
#include "harvest/run_events.h"

namespace harvest {

// Collects the rows from the run's events; Write puts them into the file. Events come
// from several threads at once.
class RunCsv : public RunObserver {
 public:
  // `lines` are the job list's lines, decoded (TakeProductLines), and `products` the
  // 0-based indexes of those the run harvests as products (RunState::products); the
  // others (the hint line, a repeat) get a row with their number alone, and lines of
  // blanks only none. `save_folder` ends in "/". `stamp` ends the file's name:
  // "velmar-run-<stamp>.csv". `preset` is the run's PresetName, written in each
  // product's row. Keeps the products' lines alone.
  RunCsv(const std::vector<std::string>& lines, const std::vector<std::size_t>& products,
         base::SystemPath save_folder, std::string stamp,
         std::string preset = "original");

  // The lines as the run's preparation read them (RunState::items), which give the
  // address of a product that never starts. Before (a run stopped before its
  // preparation) the address is the line's first field as loaded.
  // Keeps the products' addresses alone.
  void SetItems(const std::vector<ItemLine>& items);

  void OnItemStart(const ItemStarted& event) override;
  void OnItemEnd(const ItemEnded& event) override;

  // Writes every line's row, in job-list order, the file replaced whole; a line whose
  // product never ended (the run was stopped first) says "not-run". Returns the file's
  // path; fails with kIo when it cannot be written. Call once the run's items are done.
  base::Result<base::SystemPath> Write() const;

  // The file's text, as Write puts it.
  std::string Text() const;

 private:
  std::map<std::size_t, std::string> product_lines_;  // by 0-based line
  std::vector<bool> blank_;                           // by 0-based line
  const base::SystemPath save_folder_;
  const base::SystemPath path_;
  const std::string preset_;
  mutable std::mutex mutex_;
  std::map<std::size_t, ItemStarted> started_;
  std::map<std::size_t, ItemEnded> ended_;
  // By 0-based line: the prepared addresses of the products.
  std::map<std::size_t, std::string> item_addresses_;
};

// One CSV field: quoted when it holds a comma, semicolon, tab, quote or line break
// (quotes doubled; a spreadsheet set to another separator still reads one field), and
// a leading "=", "+", "-", "@", tab or carriage return escaped with a "'" so that no
// spreadsheet runs a page's text as a formula.
std::string CsvField(std::string_view utf8);

}  // namespace harvest
