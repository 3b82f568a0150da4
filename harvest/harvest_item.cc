#include "harvest/harvest_item.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ensure_folder.h"
#include "base/result.h"
#include "harvest/item_line.h"
#include "harvest/meta_property.h"
#include "harvest/picture_address.h"
#include "harvest/picture_plan.h"
#include "harvest/picture_turns.h"
#include "harvest/pictures_in_flight.h"
#include "harvest/product_address.h"
#include "harvest/product_bytes.h"
#include "harvest/product_folder.h"
#include "harvest/product_page.h"
#include "harvest/product_repeat.h"
#include "harvest/read_page.h"
#include "harvest/reading_choice.h"
#include "harvest/retry_policy.h"
#include "harvest/save_room.h"
#include "harvest/site_api_page_reader.h"
#include "harvest/staged_picture.h"
#include "harvest/stamp_queue.h"
#include "harvest/unrecognised_page.h"
#include "net/current_page_fetch.h"
#include "net/fetch_page.h"
#include "net/fetch_raw.h"
#include "net/transfer_loop.h"
#include "text/code_page.h"
#include "text/replace_all.h"

namespace harvest {
namespace {

// The current reading's transfers: the run's options, a desktop browser's agent, the
// run's stop, and the pages on the connections of the run's transfer loop.
net::TransferOptions CurrentTransfer(const RunState& run) {
  net::TransferOptions options = run.transfer;
  options.browser_agent = true;
  options.cancel = run.stop;
  options.loop = run.loop ? run.loop : &net::TransferLoop::Shared();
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
class ItemHarvest {
 public:
  ItemHarvest(const RunState& run, std::size_t index)
      : run_(run),
        index_(index),
        transfer_(run.reading == Reading::kCurrent ? CurrentTransfer(run)
                                                   : LegacyTransfer(run)),
        bytes_(run.max_product_bytes) {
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
    // A product that ends before its pictures reports in its turn too.
    HoldTurn(true);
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

  // A field of the line as the engine's text: the legacy reading's job list is GBK,
  // and this is where its fields cross; today's reading has decoded its list already.
  std::string Text(const std::string& field) const {
    return run_.reading == Reading::kLegacy ? text::AnsiToUtf8(field) : field;
  }

  // The fields are read where they are needed, so a line without them fails at the
  // step that needs them, after what came before it.
  const std::string* Field(std::size_t n) const {
    return n < fields_.size() ? &fields_[n] : nullptr;
  }

  void Harvest() {
    const std::string& line = run_.url_list.at(index_);
    // Nothing of a line past the bound is shown, made or fetched.
    const bool too_long = line.size() > kMaxItemLineBytes;
    if (!too_long) fields_ = SplitItemLine(line, run_.reading);
    ItemStarted started;
    started.line = end_.line;
    if (const std::string* address = Field(0)) started.address = Text(*address);
    if (const std::string* id = Field(2)) started.item_id = Text(*id);
    run_.observer->OnItemStart(started);
    if (run_.out_of_room->load()) return EndOutOfRoom();
    if (too_long) {
      return End(ItemOutcome::kInvalid, "the line is longer than " +
                                            std::to_string(kMaxItemLineBytes) + " bytes");
    }
    if (!Field(0)) return End(ItemOutcome::kInvalid, "the line holds no address");
    // Refused before any fetch: no other scheme names a product page.
    if (!IsWebAddress(*Field(0))) {
      return End(ItemOutcome::kInvalid,
                 "the address is not an http or https address: " + Text(*Field(0)));
    }
    if (Field(2) && !IsSafeItemId(*Field(2), run_.reading)) {
      return End(ItemOutcome::kInvalid, "the item id \"" + Text(*Field(2)) +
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
    end_.item_id = Text(*Field(2));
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
    if (run_.browser && LoadInBrowser(run_.browser_use, ClassifyPlain(reading, fetched)) &&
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
        if (kept) end_.kept_page = base::SystemPath::FromNative(*kept);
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
    if (!read.desc_url.empty() && mode && SelectsKind(*mode, PictureKind::kDesc))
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
    // With every turn taken they wait until the description page is in too.
    if (!HoldTurn(false)) return;
    end_.item_id = Text(*Field(2));
    Plan().AddPagePasses(read);
    Fly();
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
    const bool window = WaitsForPerson(run_.browser_use, reading);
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
      end_.browser = api.error().detail;
      if (end_.browser.empty()) end_.browser = "the site API's answer does not read";
    } else {
      end_.browser = seen->api_missing;
    }
    PageReading document = ReadPage(seen->html, Reading::kCurrent, seen->url);
    const DocumentChoice choice = ChooseDocument(reading, document);
    if (choice == DocumentChoice::kKeepPlain) return;
    if (choice == DocumentChoice::kBetterDocument) end_.browser = "page";
    if (document.verdict == PageVerdict::kUnrecognised) unrecognised_page_ = seen->html;
    if (std::string title = PageTitle(seen->html); !title.empty())
      end_.title = std::move(title);
    reading = std::move(document);
    final_url = seen->url;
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
    HoldTurn(true);
    end_.format = read.format;
    run_.observer->OnItemRead(ItemRead{.line = end_.line,
                                       .sequence = end_.sequence,
                                       .item_id = end_.item_id,
                                       .format = read.format});

    // Every picture the passes select, in page order, is planned and handed to the
    // flight, which stores several at once and reports them in that order; a pass that
    // ends the product ends the plan there, and the product ends that way once what was
    // planned before it has been stored.
    PicturePlan& plan = Plan();
    plan.AddPagePasses(read);
    plan.AddDescriptionPass(desc);
    for (const PictureDone& kept : plan.kept()) {
      ++end_.kept;
      ++Count(kept.kind);
    }
    if (run_.dry_run) {
      for (PictureDone& picture : plan.pictures()) {
        picture.dry_run = true;
        run_.observer->OnPicture(picture);
      }
    } else {
      Fly();
      const bool all_reported = flight_->Finish();
      if (out_of_room_) return EndOutOfRoom();
      if (folder_failure_ && !folder_failure_->empty())
        return End(ItemOutcome::kFailed, *folder_failure_);
      if (bytes_.reached()) return End(ItemOutcome::kPartial, bytes_.Cause());
      if (!all_reported || Stopped()) return End(ItemOutcome::kFailed, "interrupted");
    }
    if (plan.ended()) return End(plan.ended()->outcome, plan.ended()->cause);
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

  // The product's plan, made once the line's item id is known.
  PicturePlan& Plan() {
    if (!plan_) {
      plan_.emplace(end_.line, Field(3), run_.save_folder, end_.item_id,
                    run_.max_pictures);
      if (repeat_) {
        plan_->KeepStored([this](const std::string& file, const std::string& address) {
          return repeat_->Keeps(file, address);
        });
      }
    }
    return *plan_;
  }

  void EndOutOfRoom() {
    end_.out_of_room = true;
    End(ItemOutcome::kFailed, OutOfRoom());
  }

  std::string OutOfRoom() const {
    return OutOfRoomCause(run_.save_folder, run_.min_free_bytes);
  }

  // Whether the product holds its turn among the run's products (see PictureTurns),
  // taking it first; `wait`: until it comes. A stopped run goes on without.
  bool HoldTurn(bool wait) {
    if (turn_ || !run_.turns) return true;
    turn_ = wait ? run_.turns->Take(end_.line) : run_.turns->TryTake(end_.line);
    return static_cast<bool>(turn_);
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
          .halt = &halted_,
          .retry = run_.retry,
          .on_retry = [this](std::size_t index, int attempt,
                             std::chrono::milliseconds delay, const base::Error& error) {
            run_.observer->OnRetry(
                RequestRetried{.line = end_.line,
                               .what = "picture",
                               .address = Plan().pictures()[index].address,
                               .attempt = attempt,
                               .delay_ms = static_cast<int>(delay.count()),
                               .cause = error.detail});
          }};
      flight_ = std::make_unique<PicturesInFlight>(
          flight,
          [this](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
            // The room is asked before each picture starts; without it the product
            // stops there, as the run does.
            if (!RoomLeft(run_.save_folder, run_.min_free_bytes, *run_.out_of_room)) {
              out_of_room_ = true;
              halted_ = true;
              return base::Fail(base::ErrorCode::kIo, OutOfRoom());
            }
            // The product's folder is made with its first picture (the legacy
            // reading's preparation made it already), so that the product says why it
            // cannot be (a read-only file system), not that a picture has no folder.
            if (!folder_failure_) {
              base::Result<void> made = base::MakeFolder(run_.save_folder + end_.item_id);
              folder_failure_ = made ? std::string() : made.error().detail;
            }
            if (!folder_failure_->empty()) {
              halted_ = true;
              return base::Fail(base::ErrorCode::kIo, *folder_failure_);
            }
            // Once a picture did not fit, the product stores nothing more.
            if (bytes_.reached()) {
              halted_ = true;
              return base::Fail(base::ErrorCode::kTooLarge, bytes_.Cause());
            }
            return StagePictureFile(
                PictureRequest{.target = Plan().pictures()[index].file.native(),
                               .caption = run_.caption,
                               .reading = run_.reading,
                               .style = run_.caption_style,
                               .bytes = &bytes_});
          },
          [this](std::size_t index, const base::Result<void>& stored) {
            Report(Plan().pictures()[index], stored);
          });
    }
    const std::vector<PictureDone>& planned = Plan().pictures();
    std::vector<std::string> addresses;
    for (std::size_t i = flown_; i < planned.size(); ++i)
      addresses.push_back(planned[i].address);
    flown_ = planned.size();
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
      if (repeat_) repeat_->Stored(done.file.native(), done.address);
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
  std::optional<PicturePlan> plan_;
  // The text of a page no reader knew, kept for a report.
  std::string unrecognised_page_;
  // Why the description page gave no pictures, when it could not be fetched.
  std::optional<std::string> description_failure_;
  // The current reading's record of the product, once its folder is known.
  std::optional<ProductRepeat> repeat_;
  std::size_t flown_ = 0;  // planned pictures handed to flight_
  // Shared by the product's pictures, which count what they store.
  ProductBytes bytes_;
  // Set when the save folder ran short of room before a picture could start.
  bool out_of_room_ = false;
  // Why the product's folder cannot be made; empty once it is there. Set before the
  // first picture starts.
  std::optional<std::string> folder_failure_;
  // Set when the product stops before a picture starts: out of room, or its bytes'
  // bound reached. The flight reads it.
  std::atomic<bool> halted_{false};
  PictureTurns::Turn turn_;  // given back after the flight has ended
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
