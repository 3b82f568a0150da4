// A job list's bytes, from a file or standard input alike: cut into lines and each line
// read as the run's preparation reads it. No crash, no hang; every byte but the line
// breaks stays in some line (a UTF-16 list's after conversion), a line holding a control
// byte is marked, and nothing is made in the save folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harvest/job_list.h"
#include "harvest/prepare_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  base::Result<harvest::UrlList> list = harvest::JobListLines(bytes, harvest::Reading::kCurrent);
  if (!list) return 0;
  // Decoded lines differ from the bytes; only a list of ASCII keeps them as they are.
  bool ascii = true;
  for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::size_t kept = 0;
  for (const std::string& line : *list) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    kept += line.size();
  }
  std::size_t breaks = 0;
  for (const char c : bytes) breaks += c == '\r' || c == '\n';
  if (ascii && kept + breaks != bytes.size()) std::abort();
  // The current reading, which makes no folder; the save folder does not exist.
  harvest::UrlList products = *list;
  (void)harvest::TakeProductLines(products, harvest::Reading::kCurrent);
  const std::vector<harvest::ItemLine> items =
      harvest::PrepareItems(*list, "/nonexistent-velmar-fuzz/",
                            harvest::HarvestTarget::kAll, harvest::Reading::kCurrent);
  if (items.size() != list->size()) std::abort();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].number != i + 1) std::abort();
    const std::string& line = (*list)[i];
    bool control = false;
    for (const char c : line)
      control =
          control || (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
    if (control != items[i].control_byte.has_value()) std::abort();
  }
  return 0;
}
