#include "harvest/product_page_fetch.h"

#include <string_view>
#include <utility>

#include "harvest/browser_use.h"
#include "harvest/item_end.h"
#include "harvest/meta_property.h"
#include "harvest/page_video.h"
#include "harvest/picture_plan.h"
#include "harvest/product_address.h"
#include "harvest/product_record.h"
#include "harvest/product_title.h"
#include "harvest/reading_choice.h"
#include "harvest/request_retries.h"
#include "harvest/site_api_page_reader.h"
#include "harvest/unrecognised_page.h"
#include "net/current_page_fetch.h"
#include "net/fetch_page.h"
#include "net/fetch_raw.h"
#include "text/code_page.h"
#include "text/replace_all.h"

namespace harvest {
namespace {

// The product's title as its page's head names it (og:title), for a page whose data
// names none.
std::string PageTitle(std::string_view page) {
  return ProductTitle(MetaProperty(page, "og:title").value_or(""));
}

// A request that got no answer to judge.
RequestFailure ErrorFailure(const base::Error& error) {
  return {.error = error, .status = 0, .retry_after = std::nullopt};
}

RequestFailure StatusFailure(long status,
                             std::optional<std::chrono::seconds> retry_after) {
  return {.error = {base::ErrorCode::kHttpStatus,
                    "status " + std::to_string(status),
                    {base::Cause::kHttpStatus, static_cast<int>(status)}},
          .status = static_cast<int>(status),
          .retry_after = retry_after};
}

}  // namespace

ProductPageFetch::ProductPageFetch(const RunState& run,
                                   const net::TransferOptions& transfer, ItemEnded& end)
    : run_(run), transfer_(transfer), end_(end) {}

const ProductPage* ProductPageFetch::ReadLegacy(const std::string& address) {
  net::PageFetchTimes times;
  times.minimum_speed.on = false;
  run_.observer->OnRequest(
      RequestMade{.line = end_.line,
                  .what = "page",
                  .address = text::ReplaceAll(address, "https", "http")});
  base::Result<std::string> page = net::FetchPage(
      text::ReplaceAll(text::Utf8ToAnsi(address), "https", "http"), true, times);
  if (!page) {
    EndItem(end_, ItemOutcome::kFailed, page.error());
    return nullptr;
  }
  legacy_ = ReadLegacyPage(*page);
  return &*legacy_;
}

PictureList ProductPageFetch::ReadLegacyDescription(const ProductPage& page) {
  run_.observer->OnRequest(
      RequestMade{.line = end_.line, .what = "description", .address = page.desc_url});
  return harvest::ReadLegacyDescription(
      net::FetchRawText(page.desc_url, false, transfer_).text);
}

const ProductPage* ProductPageFetch::ReadCurrent(const std::string& address,
                                                 const std::string& host) {
  if (!run_.browser || FetchPlainFirst(run_.browser_use)) FetchPlain(address);
  if (run_.browser &&
      LoadInBrowser(run_.browser_use, ClassifyPlain(reading_, fetched_)) &&
      BrowserUsable()) {
    // The browser's request for the page counts towards the host's spacing too.
    if (fetched_ && !run_.pacer->AwaitTurn(address)) {
      EndStopped(end_);
      return nullptr;
    }
    ReadThroughBrowser(address);
  }
  if (!reading_ && !fetched_) FetchPlain(address);
  if (!reading_) {
    EndItem(end_, ItemOutcome::kFailed, plain_failure_);
    return nullptr;
  }
  return Judge(address, host);
}

void ProductPageFetch::FetchPlain(const std::string& address) {
  fetched_ = true;
  const std::optional<RequestFailure> failure = FetchWithRetries(
      run_, end_.line, "page", address,
      [&]() -> std::optional<RequestFailure> {
        base::Result<net::CurrentPage> page = net::FetchCurrentPage(address, transfer_);
        if (!page) return ErrorFailure(page.error());
        TellRedirect(address, page->final_url);
        PageReading read = ReadPage(page->body, Reading::kCurrent, page->final_url);
        if (read.verdict == PageVerdict::kUnrecognised) unrecognised_page_ = page->body;
        // The robot check and the 404 page come with any status, and are never asked
        // for again; any other page counts only with a success.
        if ((page->status >= 200 && page->status <= 299) ||
            read.verdict == PageVerdict::kBlocked ||
            read.verdict == PageVerdict::kNotFound) {
          reading_ = std::move(read);
          final_url_ = page->final_url;
          end_.title = PageTitle(page->body);
          return std::nullopt;
        }
        return StatusFailure(page->status, page->retry_after);
      },
      // A retry is one more request to the host, so it keeps the host's spacing too.
      [&] { return run_.pacer->AwaitTurn(address).has_value(); });
  if (failure) plain_failure_ = failure->error;
}

// The redirects were followed inside the fetch: the last one's address stands for them.
void ProductPageFetch::TellRedirect(const std::string& asked,
                                    const std::string& final_url) {
  if (!final_url.empty() && final_url != asked)
    run_.observer->OnRequest(
        RequestMade{.line = end_.line, .what = "redirect", .address = final_url});
}

// False once the run's browser cannot be used; the first product to find that out
// reports it for the run.
bool ProductPageFetch::BrowserUsable() {
  switch (run_.browser->availability()) {
    case browser::Availability::kNotInstalled:
    case browser::Availability::kCannotRunSafely:
    case browser::Availability::kGivenUp:
      if (!run_.browser_reported->exchange(true)) {
        run_.observer->OnBrowserUnavailable(BrowserUnavailable{
            .not_installed =
                run_.browser->availability() == browser::Availability::kNotInstalled,
            .cause = run_.browser->cause()});
      }
      return false;
    default:
      return true;
  }
}

// The page as the browser sees it. Its site-API answer, when it reads, stands over
// anything else; else its document, read as a plain page is, stands when it gives a
// product and the plain reading gave none or only the shell. Otherwise the plain
// reading stands, and end_.browser says why.
void ProductPageFetch::ReadThroughBrowser(const std::string& address) {
  // In the window a person may pass the robot check the plain fetch met.
  const bool window = WaitsForPerson(run_.browser_use, reading_);
  const BrowserWindowWait wait{.line = end_.line,
                               .sequence = end_.sequence,
                               .wait_ms = static_cast<int>(kVisiblePageWait.count())};
  if (window) run_.observer->OnBrowserWindowWait(wait);
  run_.observer->OnRequest(
      RequestMade{.line = end_.line, .what = "browser page", .address = address});
  base::Result<browser::BrowserPage> seen = run_.browser->ReadProductPage(address);
  if (window) {
    BrowserWindowWait done = wait;
    done.done = true;
    run_.observer->OnBrowserWindowWait(done);
  }
  if (!seen) {
    end_.browser = "the browser could not read the page: " + seen.error().detail;
    // A browser that turned out missing or unable to start on this read is no page's
    // failure, and another run alone will not mend it.
    browser_cause_ =
        BrowserUsable() ? base::CauseCode{base::Cause::kBrowserFailed} : UnusableCause();
    return;
  }
  for (const std::string& call : seen->api_requests)
    run_.observer->OnRequest(
        RequestMade{.line = end_.line, .what = "site API", .address = call});
  if (seen->api_answer) {
    SiteApiReading api = JudgeSiteApiAnswer(*seen->api_answer);
    if (api.verdict == SiteApiVerdict::kProduct) {
      // The answer names no video; the player in the rendered document does.
      api.product.video_url = PageVideo(seen->html);
      reading_ = PageReading{.verdict = PageVerdict::kProduct,
                             .product = std::move(api.product)};
      final_url_ = seen->url;
      end_.browser = "site-api";
      return;
    }
    end_.browser = api.cause;
    if (end_.browser.empty()) end_.browser = "the site API's answer does not read";
    // The site asks for the robot check through its API as it does with a page: the
    // shell around it names no product worth storing.
    if (api.verdict == SiteApiVerdict::kRobotCheck) {
      reading_ = PageReading{.verdict = PageVerdict::kBlocked, .product = {}};
      final_url_ = seen->url;
      return;
    }
  } else {
    end_.browser = seen->api_missing;
  }
  PageReading document = ReadPage(seen->html, Reading::kCurrent, seen->url);
  // Why the site API stayed silent matters less than that the browser got the check,
  // and the check stands over a plain shell as it does over a plain check: the host
  // wants a person, and more requests only prolong its block.
  if (document.verdict == PageVerdict::kBlocked) {
    end_.browser = "the browser met the robot check";
    reading_ = std::move(document);
    final_url_ = seen->url;
    return;
  }
  const DocumentChoice choice = ChooseDocument(reading_, document);
  if (choice == DocumentChoice::kKeepPlain) return;
  if (choice == DocumentChoice::kBetterDocument) end_.browser = "page";
  if (document.verdict == PageVerdict::kUnrecognised) unrecognised_page_ = seen->html;
  if (std::string title = PageTitle(seen->html); !title.empty())
    end_.title = std::move(title);
  reading_ = std::move(document);
  final_url_ = seen->url;
}

// What the reading says the page is.
const ProductPage* ProductPageFetch::Judge(const std::string& address,
                                           const std::string& host) {
  switch (reading_->verdict) {
    case PageVerdict::kBlocked:
      run_.blocked_hosts->Record(host, end_.line);
      run_.blocked_hosts->Record(AddressHost(final_url_), end_.line);
      EndItem(end_, ItemOutcome::kBlocked,
              "the marketplace answered with its robot check" +
                  (final_url_.empty() ? "" : " at " + final_url_) +
                  (end_.browser.starts_with("the site API answered")
                       ? " (" + end_.browser + ")"
                       : ""),
              base::Cause::kRobotCheck);
      return nullptr;
    case PageVerdict::kNotFound:
      EndItem(end_, ItemOutcome::kNotFound,
              "the marketplace has no such product (404 page)",
              base::Cause::kNoSuchProduct);
      return nullptr;
    case PageVerdict::kUnrecognised: {
      base::Result<base::SystemPath> kept =
          run_.dry_run ? base::Fail(base::ErrorCode::kIo, "a dry run")
                       : KeepUnrecognisedPage(run_.save_folder, end_.item_id, address,
                                              RecordTimeNow(), unrecognised_page_);
      if (kept) end_.kept_page = *kept;
      EndItem(end_, ItemOutcome::kUnrecognised,
              "no reader knows this page's format" +
                  (kept ? "; the page is kept in " + kept->ToUtf8() : std::string()),
              base::Cause::kUnrecognisedPage);
      return nullptr;
    }
    case PageVerdict::kProduct:
      break;
  }
  const ProductPage& read = reading_->product;
  if (!read.title.empty()) end_.title = ProductTitle(read.title);
  if (!read.names_sku) end_.unavailable.push_back(PictureKind::kSku);
  if (!read.names_desc) end_.unavailable.push_back(PictureKind::kDesc);
  return &read;
}

base::CauseCode ProductPageFetch::UnusableCause() const {
  return run_.browser->availability() == browser::Availability::kNotInstalled
             ? base::Cause::kNeedsBrowser
             : base::Cause::kBrowserUnusable;
}

base::Error ProductPageFetch::UnreadCause() const {
  if (end_.browser.empty() && !run_.browser)
    return {base::ErrorCode::kUnsupported, "the page needs the browser, which is off",
            base::Cause::kBrowserOff};
  if (end_.browser.empty()) {
    const browser::Availability availability = run_.browser->availability();
    if (availability == browser::Availability::kCannotRunSafely ||
        availability == browser::Availability::kGivenUp)
      return {
          base::ErrorCode::kUnsupported,
          "the page needs the browser, which cannot be used: " + run_.browser->cause(),
          base::Cause::kBrowserUnusable};
    return {base::ErrorCode::kUnsupported, "the page needs the browser",
            base::Cause::kNeedsBrowser};
  }
  if (end_.browser == "page")
    return {base::ErrorCode::kDecode, "the browser's page does not name them",
            base::Cause::kSiteApiFailed};
  return {base::ErrorCode::kDecode, end_.browser, browser_cause_};
}

DescriptionReading ProductPageFetch::ReadDescription(
    const ProductPage& page, const std::optional<std::string>& mode) {
  if (page.desc_url.empty() || !mode || !SelectsKind(*mode, PictureKind::kDesc))
    return {};
  net::CurrentPage fetched;
  const std::optional<RequestFailure> failure =
      FetchWithRetries(run_, end_.line, "description", page.desc_url,
                       [&]() -> std::optional<RequestFailure> {
                         base::Result<net::CurrentPage> got =
                             net::FetchCurrentPage(page.desc_url, transfer_);
                         if (!got) {
                           fetched = {};
                           return ErrorFailure(got.error());
                         }
                         fetched = std::move(*got);
                         TellRedirect(page.desc_url, fetched.final_url);
                         // The robot check comes with any status and is not asked for
                         // again.
                         if (IsRobotCheck(fetched.body, fetched.final_url))
                           return std::nullopt;
                         if (fetched.status < 200 || fetched.status > 299)
                           return StatusFailure(fetched.status, fetched.retry_after);
                         return std::nullopt;
                       });
  DescriptionReading read;
  if (failure) {
    read.failure = base::Error{failure->error.code,
                               "the description page could not be fetched (" +
                                   failure->error.detail + "): " + page.desc_url,
                               failure->error.cause};
    read.pictures = harvest::ReadDescription(fetched.body, page.format);
    return read;
  }
  const DescriptionVerdict verdict =
      JudgeDescriptionPage(fetched.body, fetched.final_url);
  if (verdict != DescriptionVerdict::kPage) {
    read.failure = DescriptionVerdictCause(verdict);
    read.failure->detail += ": " + fetched.final_url;
    read.blocked = verdict == DescriptionVerdict::kRobotCheck;
    return read;
  }
  read.pictures = harvest::ReadDescription(fetched.body, page.format);
  return read;
}

}  // namespace harvest
