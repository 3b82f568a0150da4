// harvest/product_page_fetch.h: one product's pages, fetched and read: the product page
// (plainly, through the run's browser, or both, as browser_use.h and reading_choice.h
// decide) and its description page, each retried as the run's policy says. A page that
// is no product ends the product: blocked, not found or unrecognised.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "harvest/description_check.h"
#include "harvest/product_page.h"
#include "harvest/read_page.h"
#include "harvest/run_events.h"
#include "harvest/run_state.h"
#include "net/transfer_options.h"

namespace harvest {

// Used by the product's thread only; `run`, `transfer` and `end` outlive it.
class ProductPageFetch {
 public:
  // `transfer`: the reading's transfers for the description page and today's product
  // page. `end`: the product's end event, which the reads fill in (title, browser,
  // kept page) and end where the product cannot go on.
  ProductPageFetch(const RunState& run, const net::TransferOptions& transfer,
                   ItemEnded& end);

  // The legacy reading: the page over plain http with the classic transfer settings,
  // read in the classic format. Null after ending the product failed.
  const ProductPage* ReadLegacy(const std::string& address);
  // The legacy reading's description pictures, from one request without retries.
  PictureList ReadLegacyDescription(const ProductPage& page);

  // Today's reading of the page at `address` on `host`: the product it names, or null
  // after ending the product. A robot check records the host (and the final address's)
  // as blocked for the run's later lines; an unrecognised page is kept in the
  // product's folder unless the run is dry.
  const ProductPage* ReadCurrent(const std::string& address, const std::string& host);
  // The description page, fetched as today's product pages are (its content coding
  // asked for and undone) only when `mode` selects its pictures, and judged
  // (JudgeDescriptionPage). A page that does not come with a success, or is no
  // description, sets the reading's failure (blocked for the robot check); the
  // pictures of an error status's page still count.
  DescriptionReading ReadDescription(const ProductPage& page,
                                     const std::optional<std::string>& mode);
  // Why the kinds the page's format does not carry (ItemEnded::unavailable) were not
  // read: the browser was not used, or what it said. After ReadCurrent gave a page.
  base::Error UnreadCause() const;

 private:
  void FetchPlain(const std::string& address);
  // Tells the request that ended at `final_url` when a redirect led there from `asked`.
  void TellRedirect(const std::string& asked, const std::string& final_url);
  bool BrowserUsable();
  // The cause of a browser that BrowserUsable found unusable.
  base::CauseCode UnusableCause() const;
  void ReadThroughBrowser(const std::string& address);
  const ProductPage* Judge(const std::string& address, const std::string& host);

  const RunState& run_;
  const net::TransferOptions& transfer_;
  ItemEnded& end_;
  std::optional<ProductPage> legacy_;
  std::optional<PageReading> reading_;
  std::string final_url_;
  bool fetched_ = false;  // the plain fetch was made
  // Why the plain fetch gave no reading.
  base::Error plain_failure_{base::ErrorCode::kNetwork, ""};
  // The text of a page no reader knew, kept for a report.
  std::string unrecognised_page_;
  // Why the browser gave no site-API answer, once it was asked.
  base::CauseCode browser_cause_ = base::Cause::kSiteApiFailed;
};

}  // namespace harvest
