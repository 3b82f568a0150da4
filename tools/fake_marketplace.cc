/*
 * Runs a small marketplace with fixed products on loopback HTTP, so that a client can be tested
 * against known answers. The constructor makes the products and their pictures; Start binds the
 * port and then renders the pages and API texts, because these hold absolute addresses with that
 * port. Requests then go to Impl::Handle on pool threads, which read the rendered maps without a
 * lock, so rendering must be over before serving begins. Held API answers and waits for API calls
 * share one mutex and condition variable. Stop opens that gate first, or the server would wait for
 * handlers that cannot finish.
 */
#include "tools/fake_marketplace.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tools/loopback_server.h"

namespace tools {
namespace {

// Handle compares this path exactly, and velmarApiAddress spells it out again: change both
// together.
constexpr const char* kApiPath = "/h5/mtop.aliexpress.pdp.pc.query/1.0/";
constexpr const char* kDescPath = "/product/description/pc/v2/en_US/desc.htm";
constexpr const char* kPunishPath = "/_____tmd_____/punish";
constexpr const char* kHtml = "text/html; charset=utf-8";

// The page's own script: after load it asks the API as the real page does (JSONP
// through a script element, or fetch), then draws the SKU pictures and the
// description's place from the answer.
constexpr const char* kFillScript = R"JS(
function velmarFill(answer) {
  var root = document.getElementById('root');
  var result = answer && answer.data && answer.data.result;
  if (!result) { root.setAttribute('data-api', 'failed'); return; }
  root.setAttribute('data-api', 'filled');
  var sku = document.querySelector('.sku-wrap');
  (result.SKU.skuProperties || []).forEach(function (property) {
    (property.skuPropertyValues || []).forEach(function (value) {
      if (!value.skuPropertyImagePath) return;
      var item = document.createElement('div');
      item.className = 'sku-item--image--x7Rf';
      var img = document.createElement('img');
      img.src = value.skuPropertyImagePath;
      img.alt = value.propertyValueDisplayName;
      item.appendChild(img);
      sku.appendChild(item);
    });
  });
  document.getElementById('product-description').setAttribute('data-src', result.DESC.pcDescUrl);
}
function velmarApiAddress(type) {
  return '/h5/mtop.aliexpress.pdp.pc.query/1.0/?jsv=2.5.1&appKey=12574478&t=' + Date.now() +
      '&sign=5f1e0c27a1b2&api=mtop.aliexpress.pdp.pc.query&v=1.0&type=' + type +
      '&dataType=' + (type === 'originaljsonp' ? 'jsonp' : 'json') + '&callback=mtopjsonp1' +
      '&data=' + encodeURIComponent(JSON.stringify({productId: window.velmarItem}));
}
)JS";

// The callback goes on window before the script element is added, because the answer is code that
// calls it by name. That name must match the callback parameter in velmarApiAddress.
constexpr const char* kJsonpCall = R"JS(
window.addEventListener('load', function () {
  window.mtopjsonp1 = velmarFill;
  var script = document.createElement('script');
  script.src = velmarApiAddress('originaljsonp');
  document.body.appendChild(script);
});
)JS";

// fetch does not reject on a 503: that answer is JSON without data, so velmarFill marks the page
// failed. The catch is for a lost connection or a body that is not JSON.
constexpr const char* kFetchCall = R"JS(
window.addEventListener('load', function () {
  fetch(velmarApiAddress('originaljson'), {credentials: 'include'})
    .then(function (response) { return response.json(); })
    .then(velmarFill)
    .catch(function () { document.getElementById('root').setAttribute('data-api', 'failed'); });
});
)JS";

// String() joins the ret array with commas, so index 0 tests the start of its first entry. The
// call is repeated once at most, and the second answer goes to velmarFill whatever it says.
constexpr const char* kRetryCall = R"JS(
window.addEventListener('load', function () {
  function call() {
    return fetch(velmarApiAddress('originaljson'), {credentials: 'include'})
      .then(function (response) { return response.json(); });
  }
  call().then(function (answer) {
    return String(answer.ret).indexOf('FAIL_SYS_TOKEN') === 0 ? call() : answer;
  }).then(velmarFill)
    .catch(function () { document.getElementById('root').setAttribute('data-api', 'failed'); });
});
)JS";

constexpr const char* kRobotCheckPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Captcha Interception</title>
<script>window._config_ = {"action":"captcha","url":"/_____tmd_____/punish?x5secdata=xd7c1f","x5secdata":"xd7c1f"};</script>
</head><body><div id="nocaptcha" class="punish-captcha">Please slide to verify</div></body></html>
)HTML";

struct Served {
  std::string body;
  std::string type;
};

// Writes a JSON array without escaping, so items must hold no quotes, backslashes or control
// characters; the picture addresses passed here have none. An empty list gives [].
std::string Quoted(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    out += "\"" + items[i] + "\"";
  }
  return out + "]";
}

}  // namespace

// The products, pictures and rendered maps are filled before serving and then read unlocked by
// many handlers. What changes during serving is atomic or guarded by one of the two mutexes.
struct FakeMarketplace::Impl {
  FakeMarketplaceOptions options;
  std::vector<FakeProduct> products;
  std::vector<std::string> pictures;  // JPEG bytes, one per picture name below
  std::map<std::string, std::size_t> picture_of;  // "/kf/<name>.jpg" -> index
  std::map<std::string, Served> pages;             // path -> page
  std::map<std::string, std::string> api_answers;  // item id -> JSON text
  std::map<std::string, std::string> descriptions; // item id -> page
  int port = 0;
  std::atomic<int> api_calls{0};
  std::atomic<int> requests{0};
  std::atomic<int> api_in_flight{0};
  std::atomic<int> api_peak{0};
  mutable std::mutex cookies_mutex;
  std::string page_cookies;
  // The gate of api_held, and the waits for api_calls.
  mutable std::mutex gate_mutex;
  // Two kinds of waiter sleep here, held handlers and WaitForApiCalls, each with its own
  // condition; hence notify_all, as notify_one could wake the wrong one.
  mutable std::condition_variable gate_changed;
  // Not set back once true, so the gate stays open for later calls.
  bool api_released = false;
  bool stopping = false;
  std::unique_ptr<LoopbackServer> server;

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }
  // For item 1005000000000011, kind 'm' and number 2 the path is /kf/S1005000000000011m2.jpg. The
  // constructor builds the same path as the key of picture_of, so the two must stay alike.
  std::string Picture(const FakeProduct& product, char kind, int number) const {
    return Base() + "/kf/S" + product.item_id + kind + std::to_string(number) + ".jpg";
  }
  std::vector<std::string> Pictures(const FakeProduct& product, char kind, int count) const {
    std::vector<std::string> list;
    for (int n = 1; n <= count; ++n) list.push_back(Picture(product, kind, n));
    return list;
  }
  void Render();
  std::string ShellPage(const FakeProduct& product) const;
  std::string ApiAnswer(const FakeProduct& product) const;
  void Handle(const httplib::Request& request, httplib::Response& response);
};

// The shell names the main pictures only; SKU pictures and the description address come from the
// API answer. The product's kind picks the script that asks for it.
std::string FakeMarketplace::Impl::ShellPage(const FakeProduct& product) const {
  const std::vector<std::string> main = Pictures(product, 'm', product.main);
  std::string thumbnails;
  // The suffix follows the full name, as in m1.jpg_80x80.jpg; Handle cuts it off again.
  for (const std::string& picture : main) thumbnails += "\"" + picture + "_80x80.jpg\",";
  // Drops the last comma. The test matters for a product without main pictures, since pop_back on
  // an empty string is undefined.
  if (!thumbnails.empty()) thumbnails.pop_back();
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<title>Fake product " + product.item_id + " - AliExpress</title>\n"
      "<meta property=\"og:title\" content=\"Fake product " + product.item_id + "\">\n";
  if (!main.empty()) page += "<meta property=\"og:image\" content=\"" + main[0] + "\">\n";
  page +=
      "<script>\n   window.runParams = {\n                    };\n"
      "        window._d_c_ = window._d_c_ || {};\n"
      "        window._d_c_.viewName = 'newDetail';\n"
      "        window._d_c_.isCSR = true;\n"
      "        window._d_c_.DCData = {\"extParams\":{\"site\":\"glo\",\"crawler\":false},"
      "\"imagePathList\":" + Quoted(main) + ",\"summImagePathList\":[" + thumbnails +
      "]};\n</script>\n</head><body>\n<div id=\"root\"><h1>Fake product " + product.item_id +
      "</h1><div class=\"image-view\"></div><div class=\"sku-wrap\"></div>"
      "<div id=\"product-description\"></div></div>\n"
      "<script>window.velmarItem = '" + product.item_id + "';\n";
  switch (product.kind) {
    case FakeKind::kShell:
      page += std::string(kFillScript) + kJsonpCall;
      break;
    case FakeKind::kTokenRetry:
      page += std::string(kFillScript) + kRetryCall;
      break;
    // These four run the same script; what sets them apart is the answer, made in ApiAnswer or,
    // for the 503, in Handle.
    case FakeKind::kShellJson:
    case FakeKind::kApiFails:
    case FakeKind::kApiHttpError:
    case FakeKind::kApiValidates:
      page += std::string(kFillScript) + kFetchCall;
      break;
    // Runs while the page is being parsed, not after load, and replace keeps the shell out of the
    // tab's history.
    case FakeKind::kShellToCheck:
      page += "location.replace('" + std::string(kPunishPath) + "?x5secdata=xd5&x5step=1');\n";
      break;
    // kNoApiCall ends here with nothing but its item id in the script. kRobotCheck does not get
    // this far, because Render skips it.
    default:
      break;
  }
  return page + "</script>\n</body></html>\n";
}

// Gives the bare JSON; Handle wraps it for JSONP, so one text serves both request types. The 503
// and the missing-token answer are made in Handle, as they depend on the status or the request's
// cookie.
std::string FakeMarketplace::Impl::ApiAnswer(const FakeProduct& product) const {
  if (product.kind == FakeKind::kApiFails) {
    return R"({"api":"mtop.aliexpress.pdp.pc.query","data":{},"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"],"v":"1.0"})";
  }
  // Here data is not empty but holds a url instead of a result, so velmarFill still marks the page
  // failed.
  if (product.kind == FakeKind::kApiValidates) {
    return "{\"api\":\"mtop.aliexpress.pdp.pc.query\",\"data\":{\"url\":\"" + Base() +
           std::string(kPunishPath) +
           "?x5secdata=xd9\"},\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::"
           "\u54ce\u54df\u5582,\u88ab\u6324\u7206\u5566\"],\"v\":\"1.0\"}";
  }
  std::string values;
  const char* const kColours[] = {"Red", "Blue", "Black", "White", "Green"};
  // Value 3 gets id 200003, Black and picture s3; a sixth would be Red again. Each entry may end
  // in a comma because the pictureless value after the loop closes the list.
  for (int n = 1; n <= product.sku; ++n) {
    values += "{\"propertyValueId\":" + std::to_string(200000 + n) +
              ",\"propertyValueDisplayName\":\"" + kColours[(n - 1) % 5] +
              "\",\"skuPropertyImagePath\":\"" + Picture(product, 's', n) +
              "_640x640.jpg\"},";
  }
  // A value without a picture, as sizes are.
  values += "{\"propertyValueId\":200999,\"propertyValueDisplayName\":\"Other\"}";
  // The main pictures are the same list the shell names. Of the description address, Handle reads
  // productId alone; key and token are not checked.
  return "{\"api\":\"mtop.aliexpress.pdp.pc.query\",\"data\":{\"result\":{"
         "\"HEADER_IMAGE_PC\":{\"imagePathList\":" +
         Quoted(Pictures(product, 'm', product.main)) +
         "},\"SKU\":{\"skuProperties\":[{\"skuPropertyId\":14,\"skuPropertyName\":\"Color\","
         "\"skuPropertyValues\":[" + values +
         "]},{\"skuPropertyId\":200007763,\"skuPropertyName\":\"Ships From\","
         "\"skuPropertyValues\":[{\"propertyValueId\":201336100,"
         "\"propertyValueDisplayName\":\"China\"}]}]},"
         "\"DESC\":{\"pcDescUrl\":\"" + Base() + kDescPath + "?productId=" + product.item_id +
         "&key=k" + product.item_id + "&token=7a1f\"}}},"
         "\"ret\":[\"SUCCESS::调用成功\"],\"v\":\"1.0\"}";
}

// Needs the port, so Start calls it after binding. Entries are assigned by key, so rendering again
// for another port replaces the old addresses.
void FakeMarketplace::Impl::Render() {
  for (const FakeProduct& product : products) {
    // With no page the address is left to the redirect in Handle, and with no API answer a call
    // for this item gets the 503.
    if (product.kind == FakeKind::kRobotCheck) continue;
    pages[product.page_path] = {ShellPage(product), kHtml};
    api_answers[product.item_id] = ApiAnswer(product);
    std::string description = "<div class=\"detailmodule_html\">\n";
    for (const std::string& picture : Pictures(product, 'd', product.desc)) {
      description += "<p><img src=\"" + picture + "\" width=\"750\"></p>\n";
    }
    descriptions[product.item_id] = description + "</div>\n";
  }
  pages[kPunishPath] = {kRobotCheckPage, kHtml};
}

// Runs on several pool threads at once. The API comes first, then descriptions, redirects, pages
// and pictures; a description request for an unknown item falls through to the 404.
void FakeMarketplace::Impl::Handle(const httplib::Request& request,
                                   httplib::Response& response) {
  ++requests;
  if (request.path == kApiPath) {
    // Counted in flight before the call is told: a test that saw the call sees it in
    // flight too.
    const int in_flight = ++api_in_flight;
    // Raises the peak without a lock. A failed exchange reloads peak: with 3 in flight and 1 read,
    // another thread may store 2 first, and the loop then tries 3 against 2. Had it stored 4, the
    // loop would end.
    for (int peak = api_peak;
         in_flight > peak && !api_peak.compare_exchange_weak(peak, in_flight);) {
    }
    {
      // The counter is atomic, yet it is raised under the mutex: otherwise the notification could
      // fall between a waiter's test and its sleep, and be lost.
      std::lock_guard lock(gate_mutex);
      ++api_calls;
    }
    gate_changed.notify_all();
    if (options.api_held) {
      std::unique_lock lock(gate_mutex);
      // Testing stopping as well lets Stop finish while calls are held. Until then each held call
      // keeps its pool thread.
      gate_changed.wait(lock, [this] { return api_released || stopping; });
    }
    // Sleeps without the lock, so delays of parallel calls overlap, and the call still counts as
    // in flight.
    if (options.api_delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.api_delay_ms));
    }
    --api_in_flight;
    const std::string data = request.get_param_value("data");
    const std::size_t key = data.find("\"productId\":\"");
    // The key text is 13 characters long, so the id starts at key + 13 and runs to the next quote.
    // Without the key the item is empty and matches no product, which leads to the 503.
    const std::string item =
        key == std::string::npos ? "" : data.substr(key + 13, data.find('"', key + 13) - key - 13);
    const auto answer = api_answers.find(item);
    const FakeProduct* product = nullptr;
    for (const FakeProduct& p : products) {
      if (p.item_id == item) product = &p;
    }
    if (answer == api_answers.end() || product == nullptr ||
        product->kind == FakeKind::kApiHttpError) {
      response.status = 503;
      response.set_content("{\"ret\":[\"FAIL_SYS_SERVICE_UNAVAILABLE::服务不可用\"]}",
                           "application/json");
      return;
    }
    // Only the cookie's presence is tested, not its value. A browser reading this product
    // therefore adds two to api_calls.
    if (product->kind == FakeKind::kTokenRetry &&
        request.get_header_value("Cookie").find("_m_h5_tk=") == std::string::npos) {
      response.set_header("Set-Cookie", "_m_h5_tk=4c1d0e5a_1766000000000; Path=/");
      response.set_content(
          R"({"api":"mtop.aliexpress.pdp.pc.query","data":{},"ret":["FAIL_SYS_TOKEN_EMPTY::令牌为空"],"v":"1.0"})",
          "application/json; charset=utf-8");
      return;
    }
    if (request.get_param_value("type") == "originaljsonp") {
      response.set_content(" " + request.get_param_value("callback") + "(" + answer->second + ")",
                           "application/javascript; charset=utf-8");
    } else {
      response.set_content(answer->second, "application/json; charset=utf-8");
    }
    return;
  }
  if (request.path == kDescPath) {
    const auto found = descriptions.find(request.get_param_value("productId"));
    if (found != descriptions.end()) {
      response.set_content(found->second, kHtml);
      return;
    }
  }
  for (const FakeProduct& product : products) {
    if (product.kind == FakeKind::kRobotCheck && request.path == product.page_path) {
      response.set_redirect(std::string(kPunishPath) + "?x5secdata=xd7c1f&x5step=1");
      return;
    }
  }
  if (const auto page = pages.find(request.path); page != pages.end()) {
    // The robot check page is in the same map but is not a product page, so its cookies are not
    // noted. A page request without cookies empties the field.
    if (request.path.starts_with("/item/")) {
      std::lock_guard lock(cookies_mutex);
      page_cookies = request.get_header_value("Cookie");
    }
    response.set_content(page->second.body, page->second.type);
    return;
  }
  // Pictures, with any thumbnail suffix the pages write.
  std::string picture = request.path;
  // Cuts after the first .jpg, so m1.jpg_80x80.jpg finds m1.jpg. The picture goes out at full size
  // whatever the suffix says.
  if (const std::size_t jpg = picture.find(".jpg"); jpg != std::string::npos) {
    picture.resize(jpg + 4);
  }
  if (const auto found = picture_of.find(picture); found != picture_of.end()) {
    response.set_content(pictures[found->second], "image/jpeg");
    return;
  }
  response.status = 404;
  response.set_content("<html><head><meta property=\"og:title\" content=\"404 page\"></head></html>",
                       kHtml);
}

FakeMarketplace::FakeMarketplace(FakeMarketplaceOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  struct Row {
    const char* id;
    FakeKind kind;
    int sku, main, desc;
  };
  // Each kind has one row, which product(kind) relies on. SKU and description counts are 0 where
  // the page gets no such answer.
  const Row kRows[] = {
      {"1005000000000011", FakeKind::kShell, 3, 5, 4},
      {"1005000000000012", FakeKind::kShellJson, 2, 3, 2},
      {"1005000000000013", FakeKind::kApiFails, 0, 4, 0},
      {"1005000000000017", FakeKind::kTokenRetry, 4, 2, 1},
      {"1005000000000014", FakeKind::kApiHttpError, 0, 2, 0},
      {"1005000000000015", FakeKind::kRobotCheck, 0, 0, 0},
      {"1005000000000016", FakeKind::kNoApiCall, 0, 3, 0},
      {"1005000000000018", FakeKind::kApiValidates, 0, 2, 0},
      {"1005000000000019", FakeKind::kShellToCheck, 0, 2, 0},
  };
  // Raised before each use, so every picture has its own seed and looks the same in each run. The
  // first product takes 12, 1601 to 1612; changing a count shifts the pictures of all later rows.
  unsigned seed = 1600;
  for (const Row& row : kRows) {
    FakeProduct product{row.id, std::string("/item/") + row.id + ".html", row.kind, row.sku,
                        row.main, row.desc};
    for (auto [kind, count] : {std::pair{'s', row.sku}, {'m', row.main}, {'d', row.desc}}) {
      for (int n = 1; n <= count; ++n) {
        // The index is the slot that the push_back below fills, so exactly one push must follow.
        impl_->picture_of["/kf/S" + product.item_id + kind + std::to_string(n) + ".jpg"] =
            impl_->pictures.size();
        base::Result<std::string> jpeg = imaging::EncodeJpeg(
            imaging::SyntheticPhoto(options.picture_size, options.picture_size, ++seed), 90);
        // A failed encoding still takes its slot, as an empty string, to keep the later indexes
        // right.
        impl_->pictures.push_back(jpeg ? std::move(*jpeg) : std::string());
      }
    }
    impl_->products.push_back(std::move(product));
  }
}

// Stops serving while impl_ is whole, since the handlers reach it through a raw pointer.
FakeMarketplace::~FakeMarketplace() { Stop(); }

base::Result<void> FakeMarketplace::Start(int port) {
  auto server = std::make_unique<LoopbackServer>(16);
  Impl* impl = impl_.get();
  server->server().Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Handle(request, response);
  });
  // The callback runs after the bind and before the server thread starts, so the handlers find the
  // port and the maps complete.
  base::Result<int> bound = server->Start(port, [impl](int bound_port) {
    impl->port = bound_port;
    impl->Render();
  });
  if (!bound) return std::unexpected(bound.error());
  impl_->server = std::move(server);
  return {};
}

// The flag must be set before the server is stopped, because that waits for running handlers.
// Calls inside api_delay_ms are slept out. A repeated Stop does nothing more.
void FakeMarketplace::Stop() {
  {
    std::lock_guard lock(impl_->gate_mutex);
    impl_->stopping = true;
  }
  impl_->gate_changed.notify_all();
  if (impl_->server) impl_->server->Stop();
}

int FakeMarketplace::port() const { return impl_->port; }

std::string FakeMarketplace::Url(const std::string& path) const { return impl_->Base() + path; }

const std::vector<FakeProduct>& FakeMarketplace::products() const { return impl_->products; }

const FakeProduct& FakeMarketplace::product(FakeKind kind) const {
  for (const FakeProduct& product : impl_->products) {
    if (product.kind == kind) return product;
  }
  return impl_->products.front();
}

int FakeMarketplace::api_calls() const { return impl_->api_calls; }
int FakeMarketplace::requests() const { return impl_->requests; }
int FakeMarketplace::api_peak() const { return impl_->api_peak; }

// The count runs from construction, not from the last wait: to await two further calls, pass the
// present count plus two. Returns at once if it is already reached.
bool FakeMarketplace::WaitForApiCalls(int count) const {
  std::unique_lock lock(impl_->gate_mutex);
  return impl_->gate_changed.wait_for(lock, std::chrono::minutes(3),
                                      [&] { return impl_->api_calls >= count; });
}

// Set under the mutex so that a handler about to sleep cannot miss it.
void FakeMarketplace::ReleaseApi() {
  {
    std::lock_guard lock(impl_->gate_mutex);
    impl_->api_released = true;
  }
  impl_->gate_changed.notify_all();
}

// Returns a copy made under the lock, as a handler may replace the string at any moment.
std::string FakeMarketplace::page_cookies() const {
  std::lock_guard lock(impl_->cookies_mutex);
  return impl_->page_cookies;
}

}  // namespace tools
