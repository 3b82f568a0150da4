/*
 * Reduces a plain reading, which may be absent, to the few cases the browser choice needs, and
 * picks between that reading and the browser's document.
 */
#include "harvest/reading_choice.h"

namespace harvest {
namespace {

bool IsShell(const PageReading& reading) {
  return reading.verdict == PageVerdict::kProduct &&
         reading.product.format == PageFormat::kDcData;
}

}  // namespace

PlainPage ClassifyPlain(const std::optional<PageReading>& plain, bool fetched) {
  if (!fetched) return PlainPage::kNotFetched;
  if (!plain) return PlainPage::kOther;
  switch (plain->verdict) {
    case PageVerdict::kBlocked: return PlainPage::kBlocked;
    // A shell counts apart from a page read in full, since the browser's document may still
    // improve on it.
    case PageVerdict::kProduct: return IsShell(*plain) ? PlainPage::kShell : PlainPage::kRead;
    default: return PlainPage::kOther;
  }
}

bool WaitsForPerson(BrowserUse use, const std::optional<PageReading>& plain) {
  return use == BrowserUse::kVisible && (!plain || plain->verdict == PageVerdict::kBlocked);
}

DocumentChoice ChooseDocument(const std::optional<PageReading>& plain,
                              const PageReading& document) {
  const bool plain_is_product = plain && plain->verdict == PageVerdict::kProduct;
  // Plain shell against module page gives true; shell against shell gives false. IsShell(*plain)
  // is reached only when plain holds a product.
  const bool better = document.verdict == PageVerdict::kProduct &&
                      (!plain_is_product || (IsShell(*plain) && !IsShell(document)));
  if (better) return DocumentChoice::kBetterDocument;
  return plain ? DocumentChoice::kKeepPlain : DocumentChoice::kTakeDocument;
}

}  // namespace harvest
