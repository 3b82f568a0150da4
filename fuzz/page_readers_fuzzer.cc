// The page readers on arbitrary page bytes: no crash, no hang, and only what the page
// holds comes out. Today's readers hand on plain-ASCII web addresses only, at most one
// per eight page bytes (an address takes "http://x" or its escapes); the legacy reader's
// pictures are pieces of the page as the legacy reader normalises it; reading twice gives the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harvest/meta_property.h"
#include "harvest/picture_address.h"
#include "harvest/read_page.h"
#include "text/normalize_lines.h"

namespace {

// The count is bounded by the page size: a 24-byte page may give three addresses, and a fourth
// aborts since 4 * 8 = 32 exceeds 24.
void CheckTodaysAddresses(const harvest::PictureList& list, std::size_t page_size) {
  if (list.addresses.size() * 8 > page_size) std::abort();
  for (const std::string& address : list.addresses) {
    if (!harvest::IsWebAddress(address)) std::abort();
    for (char c : address) {
      // Rejects control bytes, the space, DEL and everything beyond ASCII.
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        std::abort();
    }
  }
}

// Address lists compare element by element, so a changed order counts as a different reading.
bool SameReading(const harvest::PageReading& a, const harvest::PageReading& b) {
  return a.verdict == b.verdict && a.product.format == b.product.format &&
         a.product.sku.addresses == b.product.sku.addresses &&
         a.product.main.addresses == b.product.main.addresses &&
         a.product.desc_url == b.product.desc_url;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);

  const harvest::PageReading current =
      harvest::ReadPage(page, harvest::Reading::kCurrent, "");
  // The arguments are identical, so a difference can only come from state kept between calls or
  // from undefined reads.
  if (!SameReading(current, harvest::ReadPage(page, harvest::Reading::kCurrent, "")))
    std::abort();
  // A page not judged a product must bring no pictures along with its verdict.
  if (current.verdict != harvest::PageVerdict::kProduct &&
      (!current.product.main.addresses.empty() || !current.product.sku.addresses.empty()))
    std::abort();
  // The legacy format is left out here because its pictures are raw pieces of the page, not
  // checked web addresses.
  if (current.verdict == harvest::PageVerdict::kProduct &&
      current.product.format != harvest::PageFormat::kLegacy) {
    CheckTodaysAddresses(current.product.sku, size);
    CheckTodaysAddresses(current.product.main, size);
    const std::string& desc = current.product.desc_url;
    for (char c : desc) {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        std::abort();
    }
  }
  // Looking like a robot check does not rule out a product; but if no product was read, the
  // verdict must be blocked and no other.
  if (harvest::IsRobotCheck(page, "") && current.verdict != harvest::PageVerdict::kProduct &&
      current.verdict != harvest::PageVerdict::kBlocked)
    std::abort();
  // A product in this format must have at least one main picture, and must name neither SKU
  // pictures nor a description.
  if (current.verdict == harvest::PageVerdict::kProduct &&
      current.product.format == harvest::PageFormat::kDcData &&
      (current.product.names_sku || current.product.names_desc ||
       current.product.main.addresses.empty()))
    std::abort();

  // The legacy reading has no refusal: any bytes, even an empty page, count as a product, possibly
  // with empty lists.
  const harvest::PageReading legacy = harvest::ReadPage(page, harvest::Reading::kLegacy);
  if (legacy.verdict != harvest::PageVerdict::kProduct) std::abort();
  // Addresses are sought in the normalised text, which ends at the page's first NUL, so a piece
  // found only behind that NUL fails.
  const std::string normalised = text::NormalizeLines(page);
  for (const auto* list : {&legacy.product.sku, &legacy.product.main}) {
    for (const std::string& address : list->addresses) {
      if (normalised.find(address) == std::string::npos) std::abort();
    }
  }

  // The same bytes now serve as a description, read once under each rule: checked addresses for
  // the module format, pieces of the normalised text for the legacy one.
  CheckTodaysAddresses(harvest::ReadDescription(page, harvest::PageFormat::kModule), size);
  for (const std::string& address :
       harvest::ReadDescription(page, harvest::PageFormat::kLegacy).addresses) {
    if (normalised.find(address) == std::string::npos) std::abort();
  }
  // A missing property is fine; a found value may not outgrow the page.
  if (std::optional<std::string> image = harvest::MetaProperty(page, "og:image")) {
    if (image->size() > size) std::abort();
  }
  return 0;
}
