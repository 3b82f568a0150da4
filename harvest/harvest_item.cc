#include "harvest/harvest_item.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/free_space.h"
#include "base/result.h"
#include "harvest/item_line.h"
#include "harvest/meta_property.h"
#include "harvest/product_address.h"
#include "harvest/product_folder.h"
#include "harvest/product_page.h"
#include "harvest/product_repeat.h"
#include "harvest/read_page.h"
#include "harvest/retry_policy.h"
#include "harvest/site_api_page_reader.h"
#include "harvest/stamp_queue.h"
#include "harvest/store_picture.h"
#include "harvest/store_pictures.h"
#include "harvest/unrecognised_page.h"
#include "net/current_page_fetch.h"
#include "net/fetch_page.h"
#include "net/fetch_raw.h"
#include "net/transfer_loop.h"
#include "text/code_page.h"
#include "text/replace_all.h"

namespace harvest {
namespace {

struct Pass {
  PictureKind kind;
  const PictureList* pictures;
  const char* file_prefix;
};

// Whether a line's mode field lets a pass of `kind` store pictures. The field is
// compared byte for byte with the digits; any other text lets no pass store.
bool Selects(const std::string& mode_field, PictureKind kind) {
  const std::optional<HarvestTarget> target = TargetFromDigit(mode_field);
  if (!target) return false;
  if (*target == HarvestTarget::kAll) return true;
  return (*target == HarvestTarget::kDescription) == (kind == PictureKind::kDesc);
}

// The current reading's transfers: the run's options, a desktop browser's agent, the
// run's stop.
net::TransferOptions CurrentTransfer(const RunState& run) {
  net::TransferOptions options = run.transfer;
  options.browser_agent = true;
  options.cancel = run.stop;
  return options;
}

// The legacy reading's transfers: the defaults, its stall rule without today's minimum speed,
// and the run's stop.
net::TransferOptions LegacyTransfer(const RunState& run) {
  net::TransferOptions options;
  options.minimum_speed.on = false;
  options.cancel = run.stop;
  return options;
}

// The product's title for the run's CSV: the page's og:title, at most 300 bytes, cut
// before a UTF-8 character that would not fit.
std::string PageTitle(std::string_view page) {
  std::string title = MetaProperty(page, "og:title").value_or("");
  if (title.size() <= 300) return title;
  std::size_t end = 300;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
  return title.substr(0, end);
}

std::string PicturePath(const RunState& run, const std::string& item_id,
                        const char* prefix, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%.3d.jpg", number);
  return run.save_folder + item_id + "/" + prefix + name;
}

// A picture between its download and its final name: a temporary file beside the
// target that the transfer loop writes by its path and the stamp queue finishes.
class ReplacementPicture : public StagedPicture {
 public:
  static base::Result<std::unique_ptr<StagedPicture>> Begin(PictureRequest request) {
    if (request.reading == Reading::kCurrent) {
      if (base::Result<void> made = MakeFolderFor(request.target); !made)
        return std::unexpected(made.error());
    }
    base::Result<base::FileReplacement> file =
        base::FileReplacement::Begin(request.target);
    if (!file) return std::unexpected(file.error());
    // Closed, so that the download can rewrite it by its path.
    if (base::Result<void> closed = file->Close(); !closed)
      return std::unexpected(closed.error());
    return std::unique_ptr<StagedPicture>(
        new ReplacementPicture(std::move(request), std::move(*file)));
  }

  const std::string& download_path() const override { return path_; }

  base::Result<void> Finish() override {
    base::FileReplacement file = std::move(*file_);
    file_.reset();
    return FinishPicture(request_, std::move(file));
  }

 private:
  ReplacementPicture(PictureRequest request, base::FileReplacement file)
      : request_(std::move(request)),
        file_(std::move(file)),
        path_(file_->temporary_path()) {}

  PictureRequest request_;
  std::optional<base::FileReplacement> file_;  // its end removes an unfinished download
  std::string path_;
};

class ItemHarvest {
 public:
  ItemHarvest(const RunState& run, std::size_t index)
      : run_(run),
        index_(index),
        transfer_(run.reading == Reading::kCurrent ? CurrentTransfer(run)
                                                   : LegacyTransfer(run)) {
    end_.line = index + 1;
  }

  ItemEnded Run() {
    try {
      Harvest();
    } catch (const std::exception& thrown) {
      End(ItemOutcome::kFailed, std::string("unexpected failure: ") + thrown.what());
    } catch (...) {
      End(ItemOutcome::kFailed, "unexpected failure");
    }
    if (repeat_) {
      (void)repeat_->Finish(end_.outcome, end_.error);
      RemoveFolderIfEmpty(run_.save_folder + end_.item_id);
    }
    run_.observer->OnItemEnd(end_);
    return end_;
  }

 private:
  bool Stopped() const {
    return run_.stop != nullptr && run_.stop->load(std::memory_order_relaxed);
  }

  void End(ItemOutcome outcome, std::string cause) {
    end_.outcome = outcome;
    end_.error = std::move(cause);
  }

  // The fields are read where they are needed, so a line without them fails at the
  // step that needs them, after what came before it.
  const std::string* Field(std::size_t n) const {
    return n < fields_.size() ? &fields_[n] : nullptr;
  }

  void Harvest() {
    fields_ = SplitItemLine(run_.url_list.at(index_));
    ItemStarted started;
    started.line = end_.line;
    if (const std::string* address = Field(0)) started.address = *address;
    if (const std::string* id = Field(2)) started.item_id = *id;
    run_.observer->OnItemStart(started);
    if (run_.out_of_room->load()) return EndOutOfRoom();
    if (!Field(0)) return End(ItemOutcome::kInvalid, "the line holds no address");
    if (Field(2) && !IsSafeItemId(*Field(2))) {
      return End(ItemOutcome::kInvalid, "the item id \"" + *Field(2) +
                                            "\" would not name a folder of its own");
    }
    if (run_.reading == Reading::kCurrent) return HarvestCurrent();

    net::PageFetchTimes times;
    times.minimum_speed.on = false;
    base::Result<std::string> page =
        net::FetchPage(text::ReplaceAll(*Field(0), "https", "http"), true, times);
    if (!page) return End(ItemOutcome::kFailed, page.error().detail);
    const ProductPage read = ReadLegacyPage(*page);
    StartPagePictures(read);
    const PictureList desc =
        ReadLegacyDescription(net::FetchRawText(read.desc_url, false, transfer_).text);

    if (!Field(1) || !Field(2))
      return End(ItemOutcome::kInvalid, "the address holds no item id (item/<id>/)");
    end_.sequence = *Field(1);
    end_.item_id = *Field(2);
    HarvestPictures(read, desc);
  }

  // The current reading: today's formats beside the legacy one, the robot check and the
  // 404 page told apart. Unlike the legacy reading it checks the line's fields before the
  // fetch, since a page whose pictures have no folder to go to is not worth a request
  // that counts towards the marketplace's limits.
  void HarvestCurrent() {
    if (!Field(1) || !Field(2)) {
      return End(ItemOutcome::kInvalid,
                 "the address gives no item id (neither item/<id>/ nor "
                 "/item/<digits>.html)");
    }
    end_.sequence = *Field(1);
    end_.item_id = *Field(2);
    const std::string& address = *Field(0);
    if (!run_.dry_run)
      repeat_.emplace(RepeatedProduct{.folder = run_.save_folder + end_.item_id + "/",
                                      .address = address,
                                      .mode = Field(3) ? *Field(3) : "",
                                      .caption = run_.caption,
                                      .rule = run_.repeat});
    if (std::optional<std::string> done = repeat_ ? repeat_->SkipCause() : std::nullopt)
      return End(ItemOutcome::kSkipped, *done);
    const std::string host = AddressHost(address);
    if (run_.blocked_hosts->HoldsBack(host, end_.line)) {
      end_.held_back = true;
      return End(
          ItemOutcome::kBlocked,
          "not fetched: " + host + " answered an earlier product with its robot check");
    }

    // The spacing between pages of one host; a block that arrived meanwhile holds
    // this page back too.
    if (!run_.pacer->AwaitTurn(address)) return End(ItemOutcome::kFailed, "interrupted");
    if (run_.blocked_hosts->HoldsBack(host, end_.line)) {
      end_.held_back = true;
      return End(
          ItemOutcome::kBlocked,
          "not fetched: " + host + " answered an earlier product with its robot check");
    }
    std::optional<PageReading> reading;
    std::string final_url;
    std::string plain_failure;  // why the plain fetch gave no reading
    bool fetched = false;
    auto fetch_plain = [&] {
      fetched = true;
      for (int attempt = 1;; ++attempt) {
        base::Result<net::CurrentPage> page = net::FetchCurrentPage(address, transfer_);
        RequestFailure failure;
        if (!page) {
          plain_failure = page.error().detail;
          failure.error = page.error();
        } else {
          PageReading read = ReadPage(page->body, Reading::kCurrent, page->final_url);
          if (read.verdict == PageVerdict::kUnrecognised) unrecognised_page_ = page->body;
          // The robot check and the 404 page come with any status, and are never
          // asked for again; any other page counts only with a success.
          if ((page->status >= 200 && page->status <= 299) ||
              read.verdict == PageVerdict::kBlocked ||
              read.verdict == PageVerdict::kNotFound) {
            reading = std::move(read);
            final_url = page->final_url;
            end_.title = PageTitle(page->body);
            return;
          }
          plain_failure = "status " + std::to_string(page->status);
          failure = {.error = {base::ErrorCode::kHttpStatus, plain_failure},
                     .status = static_cast<int>(page->status),
                     .retry_after = page->retry_after};
        }
        // A retry is one more request to the host, so it keeps the host's spacing too.
        if (!AwaitRetry("page", address, attempt, failure) ||
            !run_.pacer->AwaitTurn(address))
          return;
      }
    };
    if (!run_.browser || FetchPlainFirst(run_.browser_use)) fetch_plain();
    if (run_.browser && LoadInBrowser(run_.browser_use, Classify(reading, fetched)) &&
        BrowserUsable()) {
      // The browser's request for the page counts towards the host's spacing too.
      if (fetched && !run_.pacer->AwaitTurn(address)) {
        return End(ItemOutcome::kFailed, "interrupted");
      }
      ReadThroughBrowser(address, reading, final_url);
    }
    if (!reading && !fetched) fetch_plain();
    if (!reading) return End(ItemOutcome::kFailed, plain_failure);
    switch (reading->verdict) {
      case PageVerdict::kBlocked:
        run_.blocked_hosts->Record(host, end_.line);
        run_.blocked_hosts->Record(AddressHost(final_url), end_.line);
        return End(ItemOutcome::kBlocked,
                   "the marketplace answered with its robot check" +
                       (final_url.empty() ? "" : " at " + final_url));
      case PageVerdict::kNotFound:
        return End(ItemOutcome::kNotFound,
                   "the marketplace has no such product (404 page)");
      case PageVerdict::kUnrecognised: {
        base::Result<std::string> kept =
            run_.dry_run ? base::Fail(base::ErrorCode::kIo, "a dry run")
                         : KeepUnrecognisedPage(run_.save_folder, end_.item_id, address,
                                                RecordTimeNow(), unrecognised_page_);
        if (kept) end_.kept_page = *kept;
        return End(ItemOutcome::kUnrecognised,
                   "no reader knows this page's format" +
                       (kept ? "; the page is kept in " + *kept : std::string()));
      }
      case PageVerdict::kProduct:
        break;
    }
    const ProductPage& read = reading->product;
    StartPagePictures(read);
    // The description page is fetched only when its pictures are wanted.
    const std::string* mode = Field(3);
    PictureList desc;
    if (!read.desc_url.empty() && mode && Selects(*mode, PictureKind::kDesc))
      desc = ReadDescription(FetchDescription(read.desc_url), read.format);
    if (!read.names_sku) end_.unavailable.push_back(PictureKind::kSku);
    if (!read.names_desc) end_.unavailable.push_back(PictureKind::kDesc);
    HarvestPictures(read, desc);
  }

  // With more than one connection a product's SKU and main pictures start while its
  // description page is fetched; with one, the requests keep the legacy order. Only
  // when the line names the item's folder: otherwise the product ends invalid once both
  // pages are in, without a picture.
  void StartPagePictures(const ProductPage& read) {
    if (run_.connections <= 1 || run_.dry_run || !Field(1) || !Field(2)) return;
    end_.item_id = *Field(2);
    PlanPagePasses(read);
    Fly();
  }

  // How the plain fetch ended, as the choice of the browser sees it.
  static PlainPage Classify(const std::optional<PageReading>& reading, bool fetched) {
    if (!fetched) return PlainPage::kNotFetched;
    if (!reading) return PlainPage::kOther;
    switch (reading->verdict) {
      case PageVerdict::kBlocked: return PlainPage::kBlocked;
      case PageVerdict::kProduct:
        return reading->product.format == PageFormat::kDcData ? PlainPage::kShell
                                                              : PlainPage::kRead;
      default: return PlainPage::kOther;
    }
  }

  // False once the run's browser cannot be used; the first product to find that out
  // reports it for the run.
  bool BrowserUsable() {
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
  void ReadThroughBrowser(const std::string& address, std::optional<PageReading>& reading,
                          std::string& final_url) {
    // In the window a person may pass the robot check the plain fetch met.
    const bool window = run_.browser_use == BrowserUse::kVisible &&
                        (!reading || reading->verdict == PageVerdict::kBlocked);
    const BrowserWindowWait wait{.line = end_.line,
                                 .sequence = end_.sequence,
                                 .wait_ms = static_cast<int>(kVisiblePageWait.count())};
    if (window) run_.observer->OnBrowserWindowWait(wait);
    base::Result<browser::BrowserPage> seen = run_.browser->ReadProductPage(address);
    if (window) {
      BrowserWindowWait done = wait;
      done.done = true;
      run_.observer->OnBrowserWindowWait(done);
    }
    if (!seen) {
      end_.browser = "the browser could not read the page: " + seen.error().detail;
      BrowserUsable();
      return;
    }
    if (seen->api_answer) {
      base::Result<ProductPage> api = ReadSiteApiPage(*seen->api_answer);
      if (api) {
        reading = PageReading{.verdict = PageVerdict::kProduct, .product = std::move(*api)};
        final_url = seen->url;
        end_.browser = "site-api";
        return;
      }
      // The site's own failure text is UTF-8; events hold GBK.
      end_.browser = text::Utf8ToAnsi(api.error().detail);
      if (end_.browser.empty()) end_.browser = "the site API's answer does not read";
    } else {
      end_.browser = seen->api_missing;
    }
    PageReading document = ReadPage(seen->html, Reading::kCurrent, seen->url);
    const bool plain_is_product = reading && reading->verdict == PageVerdict::kProduct;
    const bool plain_is_shell =
        plain_is_product && reading->product.format == PageFormat::kDcData;
    const bool document_is_better =
        document.verdict == PageVerdict::kProduct &&
        (!plain_is_product ||
         (plain_is_shell && document.product.format != PageFormat::kDcData));
    if (!reading || document_is_better) {
      if (document_is_better) end_.browser = "page";
      if (document.verdict == PageVerdict::kUnrecognised) unrecognised_page_ = seen->html;
      if (const std::string title = PageTitle(seen->html); !title.empty())
        end_.title = title;
      reading = std::move(document);
      final_url = seen->url;
    }
  }

  // Waits before attempt `attempt` + 1 of a request that failed, and says so; false
  // when the failure is final, the retries are spent or the run stopped meanwhile.
  bool AwaitRetry(const char* what, const std::string& address, int attempt,
                  const RequestFailure& failure) {
    const std::optional<std::chrono::milliseconds> delay =
        RetryDelay(run_.retry, attempt, failure);
    if (!delay || Stopped()) return false;
    run_.observer->OnRetry(RequestRetried{.line = end_.line,
                                          .what = what,
                                          .address = address,
                                          .attempt = attempt + 1,
                                          .delay_ms = static_cast<int>(delay->count()),
                                          .cause = failure.error.detail});
    return WaitForRetry(run_.retry, *delay, run_.stop);
  }

  // The description page's text, retried as product pages are. A page that does not
  // come whole with a success ends the product partial, with the cause, whatever
  // pictures the text that came still names.
  std::string FetchDescription(const std::string& address) {
    for (int attempt = 1;; ++attempt) {
      net::RawFetch page = net::FetchRawText(address, false, transfer_);
      RequestFailure failure;
      if (page.error) {
        failure.error = *page.error;
      } else if (page.status < 200 || page.status > 299) {
        failure = {.error = {base::ErrorCode::kHttpStatus,
                             "status " + std::to_string(page.status)},
                   .status = static_cast<int>(page.status),
                   .retry_after = page.retry_after};
      } else {
        return std::move(page.text);
      }
      if (!AwaitRetry("description", address, attempt, failure)) {
        description_failure_ = "the description page could not be fetched (" +
                               failure.error.detail + "): " + address;
        return std::move(page.text);
      }
    }
  }

  void HarvestPictures(const ProductPage& read, const PictureList& desc) {
    end_.format = read.format;
    run_.observer->OnItemRead(ItemRead{.line = end_.line,
                                       .sequence = end_.sequence,
                                       .item_id = end_.item_id,
                                       .format = read.format});

    // Every picture the passes select, in page order, is planned and handed to the
    // flight, which stores several at once and reports them in that order; a pass that
    // ends the product ends the plan there, and the product ends that way once what was
    // planned before it has been stored.
    PlanPagePasses(read);
    if (!ended_) ended_ = PlanPass({PictureKind::kDesc, &desc, "[C]DESC_"});
    if (run_.dry_run) {
      for (PictureDone& picture : plan_) {
        picture.dry_run = true;
        run_.observer->OnPicture(picture);
      }
    } else {
      Fly();
      const bool all_reported = flight_->Finish();
      if (out_of_room_) return EndOutOfRoom();
      if (!all_reported || Stopped()) return End(ItemOutcome::kFailed, "interrupted");
    }
    if (ended_) return End(ended_->first, ended_->second);
    if (description_failure_) {
      end_.description_failed = true;
      return End(
          ItemOutcome::kPartial,
          *description_failure_ +
              (end_.failed > 0 ? "; " + std::to_string(end_.failed) + " pictures failed"
                               : ""));
    }
    if (end_.failed > 0)
      return End(ItemOutcome::kPartial, std::to_string(end_.failed) + " pictures failed");
    End(ItemOutcome::kHarvested, "");
  }

  void PlanPagePasses(const ProductPage& read) {
    if (page_planned_) return;
    page_planned_ = true;
    const Pass passes[] = {
        {PictureKind::kSku, &read.sku, "[B]SKU_"},
        {PictureKind::kMain, &read.main, "[A]Main_"},
    };
    for (const Pass& pass : passes) {
      ended_ = PlanPass(pass);
      if (ended_) return;
    }
  }

  // Adds the pass's selected pictures to the plan. Returns how the product ends when it
  // ends inside the pass.
  std::optional<std::pair<ItemOutcome, std::string>> PlanPass(const Pass& pass) {
    int number = 0;
    for (const std::string& address : pass.pictures->addresses) {
      ++number;  // by position: a failed or unselected picture keeps its number
      const std::string* mode = Field(3);
      if (!mode)
        return std::pair{ItemOutcome::kInvalid, "the line holds no harvest mode"};
      if (!Selects(*mode, pass.kind)) continue;
      const std::string file = PicturePath(run_, end_.item_id, pass.file_prefix, number);
      if (repeat_ && repeat_->Keeps(file, address)) {
        ++end_.kept;
        ++Count(pass.kind);
        continue;
      }
      if (plan_.size() >= static_cast<std::size_t>(std::max(0, run_.max_pictures))) {
        return std::pair{ItemOutcome::kPartial,
                         "more than " + std::to_string(run_.max_pictures) +
                             " pictures; the rest were not fetched"};
      }
      plan_.push_back(PictureDone{.line = end_.line,
                                  .kind = pass.kind,
                                  .number = number,
                                  .address = address,
                                  .file = file,
                                  .stored = false,
                                  .error = {}});
    }
    if (pass.pictures->error)
      return std::pair{ItemOutcome::kFailed, pass.pictures->error->detail};
    return std::nullopt;
  }

  void EndOutOfRoom() {
    end_.out_of_room = true;
    End(ItemOutcome::kFailed, OutOfRoom());
  }

  std::string OutOfRoom() const {
    return "stopped: less than " + std::to_string(run_.min_free_bytes >> 20) +
           " MiB free on the file system of " + run_.save_folder;
  }

  // Whether the save folder's file system still has the run's room; once it has not,
  // the whole run stops storing. A folder whose room cannot be asked is not held back.
  bool RoomLeft() const {
    if (run_.out_of_room->load()) return false;
    const base::Result<std::uint64_t> free = base::FreeBytes(run_.save_folder);
    if (!free || *free >= run_.min_free_bytes) return true;
    run_.out_of_room->store(true);
    return false;
  }

  // Hands the pictures planned since the last call to the product's flight, made on
  // the first call.
  void Fly() {
    if (!flight_) {
      const PictureFlight flight{
          .loop = run_.loop ? run_.loop : &net::TransferLoop::Shared(),
          .stamps = run_.stamps,
          .connections = run_.connections,
          .transfer = transfer_,
          .stop = run_.stop,
          .halt = &out_of_room_,
          .retry = run_.retry,
          .on_retry = [this](std::size_t index, int attempt,
                             std::chrono::milliseconds delay, const base::Error& error) {
            run_.observer->OnRetry(
                RequestRetried{.line = end_.line,
                               .what = "picture",
                               .address = plan_[index].address,
                               .attempt = attempt,
                               .delay_ms = static_cast<int>(delay.count()),
                               .cause = error.detail});
          }};
      flight_ = std::make_unique<PicturesInFlight>(
          flight,
          [this](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
            // The room is asked before each picture starts; without it the product
            // stops there, as the run does.
            if (!RoomLeft()) {
              out_of_room_ = true;
              return base::Fail(base::ErrorCode::kIo, OutOfRoom());
            }
            const PictureDone& picture = plan_[index];
            return ReplacementPicture::Begin(PictureRequest{.address = picture.address,
                                                            .target = picture.file,
                                                            .caption = run_.caption,
                                                            .reading = run_.reading,
                                                            .cancel = run_.stop,
                                                            .transfer = transfer_});
          },
          [this](std::size_t index, const base::Result<void>& stored) {
            Report(plan_[index], stored);
          });
    }
    std::vector<std::string> addresses;
    for (std::size_t i = flown_; i < plan_.size(); ++i)
      addresses.push_back(plan_[i].address);
    flown_ = plan_.size();
    flight_->Add(addresses);
  }

  int& Count(PictureKind kind) {
    return kind == PictureKind::kSku    ? end_.sku
           : kind == PictureKind::kMain ? end_.main
                                        : end_.desc;
  }

  void Report(PictureDone& done, const base::Result<void>& stored) {
    done.stored = stored.has_value();
    if (!stored) done.error = stored.error().detail;
    if (done.stored) {
      ++Count(done.kind);
      if (repeat_) repeat_->Stored(done.file, done.address);
    } else {
      ++end_.failed;
    }
    run_.observer->OnPicture(done);
  }

  const RunState& run_;
  const std::size_t index_;
  // The classic defaults in the legacy reading.
  const net::TransferOptions transfer_;
  std::vector<std::string> fields_;
  ItemEnded end_;
  std::vector<PictureDone> plan_;
  // The text of a page no reader knew, kept for a report.
  std::string unrecognised_page_;
  // Why the description page gave no pictures, when it could not be fetched.
  std::optional<std::string> description_failure_;
  // The current reading's record of the product, once its folder is known.
  std::optional<ProductRepeat> repeat_;
  bool page_planned_ = false;
  // How the product ends when a pass ended the plan early.
  std::optional<std::pair<ItemOutcome, std::string>> ended_;
  std::size_t flown_ = 0;  // plan_ entries handed to flight_
  // Set when the save folder ran short of room before a picture could start.
  std::atomic<bool> out_of_room_{false};
  // Last: it is the first to go, and its end waits for whatever it still has in
  // flight, whose callbacks use the members above.
  std::unique_ptr<PicturesInFlight> flight_;
};

}  // namespace

std::optional<ItemEnded> HarvestItem(const RunState& run, std::size_t index) {
  if (run.stop != nullptr && run.stop->load()) return std::nullopt;
  return ItemHarvest(run, index).Run();
}

}  // namespace harvest
