#include "browser/tab_read.h"

#include <map>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "text/json_reading.h"

namespace browser {
namespace {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStopCheck{200};
constexpr std::chrono::milliseconds kCheckLook{1000};

// Requests of these kinds are paused by the Fetch domain and failed at once, before
// they reach the network (no name is even resolved for them).
constexpr const char* kBlockedKinds[] = {"Image", "Media", "Font"};
// The same by address, refused by the network stack itself before a request is made:
// the paused requests of the Fetch domain wait for this loop's answer, and a page's
// favicon is asked for outside it.
constexpr const char* kBlockedAddresses[] = {
    "*/favicon.ico*", "*.jpg*",  "*.jpeg*", "*.png*", "*.gif*", "*.webp*",
    "*.avif*",        "*.bmp*",  "*.woff*", "*.ttf*", "*.otf*", "*.eot*",
    "*.mp4*",         "*.webm*", "*.m3u8*", "*.mp3*"};

json Parse(const std::string& text) { return text::ReadJson(text); }

std::string Str(const json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// Base64 as the protocol sends binary bodies.
std::string DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// True when the answer's "ret" list begins with a "SUCCESS..." code, as the site's
// answers that carry a result do; JSON or JSONP alike, so found by text.
bool ReportsSuccess(std::string_view answer) {
  std::size_t at = answer.find("\"ret\"");
  if (at == std::string_view::npos) return false;
  at += 5;
  for (char expected : {':', '[', '"'}) {
    while (at < answer.size() && (answer[at] == ' ' || answer[at] == '\n' ||
                                  answer[at] == '\r' || answer[at] == '\t')) {
      ++at;
    }
    if (at >= answer.size() || answer[at] != expected) return false;
    ++at;
  }
  return answer.substr(at).starts_with("SUCCESS");
}

// Closes the tab when the read ends, however it ends.
class Tab {
 public:
  Tab(DevtoolsConnection& connection, std::chrono::milliseconds command_wait)
      : connection_(connection), command_wait_(command_wait) {}
  ~Tab() {
    if (!session_.empty()) connection_.CloseSession(session_);
    if (!target_.empty() && !connection_.broken()) {
      (void)connection_.Call("Target.closeTarget", json{{"targetId", target_}}.dump(), "",
                             command_wait_);
    }
  }

  base::Result<void> Open() {
    base::Result<std::string> created = connection_.Call(
        "Target.createTarget", R"({"url":"about:blank"})", "", command_wait_);
    if (!created) return std::unexpected(created.error());
    target_ = Str(Parse(*created), "targetId");
    if (target_.empty()) return Fail(ErrorCode::kDecode, "Target.createTarget: no targetId");
    base::Result<std::string> attached = connection_.Call(
        "Target.attachToTarget", json{{"targetId", target_}, {"flatten", true}}.dump(), "",
        command_wait_);
    if (!attached) return std::unexpected(attached.error());
    session_ = Str(Parse(*attached), "sessionId");
    if (session_.empty()) return Fail(ErrorCode::kDecode, "Target.attachToTarget: no sessionId");
    connection_.OpenSession(session_);
    return {};
  }

  base::Result<std::string> Call(std::string_view method, const json& params) {
    return connection_.Call(method, params.dump(), session_, command_wait_);
  }

  std::optional<DevtoolsEvent> NextEvent(Clock::time_point deadline) {
    return connection_.NextEvent(session_, deadline);
  }

 private:
  DevtoolsConnection& connection_;
  const std::chrono::milliseconds command_wait_;
  std::string target_;
  std::string session_;
};

// The tab's document as it stands: its address and its serialised HTML.
base::Result<std::pair<std::string, std::string>> TakeDocument(Tab& tab,
                                                               const std::string& url) {
  base::Result<std::string> document = tab.Call(
      "Runtime.evaluate",
      json{{"expression",
            "JSON.stringify([location.href, document.documentElement ? "
            "document.documentElement.outerHTML : ''])"},
           {"returnByValue", true}});
  if (!document) return std::unexpected(document.error());
  const json evaluated = Parse(*document);
  const json pair = evaluated.is_object() && evaluated.contains("result")
                        ? Parse(Str(evaluated["result"], "value"))
                        : json();
  if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
    return Fail(ErrorCode::kDecode, "the document of " + url + " could not be taken");
  }
  return std::pair{pair[0].get<std::string>(), pair[1].get<std::string>()};
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme == "http" || scheme == "https";
}

std::string DesktopUserAgent(std::string_view headless_agent) {
  std::string agent(headless_agent);
  constexpr std::string_view kHeadless = "HeadlessChrome/";
  if (const std::size_t at = agent.find(kHeadless); at != std::string::npos) {
    agent.replace(at, kHeadless.size(), "Chrome/");
  }
  return agent;
}

base::Result<BrowserPage> ReadInTab(DevtoolsConnection& connection, const std::string& url,
                                    const TabLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.page_wait;
  Tab tab(connection, limits.command_wait);
  if (base::Result<void> opened = tab.Open(); !opened) return std::unexpected(opened.error());
  json blocked = json::array();
  for (const char* kind : kBlockedKinds) {
    blocked.push_back({{"resourceType", kind}, {"requestStage", "Request"}});
  }
  std::vector<std::pair<const char*, json>> setup = {{"Page.enable", json::object()},
                                                       {"Network.enable", json::object()}};
  if (limits.text_only) {
    setup.emplace_back("Network.setBlockedURLs", json{{"urls", kBlockedAddresses}});
    setup.emplace_back("Fetch.enable", json{{"patterns", blocked}});
  }
  if (!limits.user_agent.empty()) {
    setup.emplace_back("Network.setUserAgentOverride",
                       json{{"userAgent", limits.user_agent}});
  }
  for (const auto& [method, params] : setup) {
    if (base::Result<std::string> done = tab.Call(method, params); !done) {
      return std::unexpected(done.error());
    }
  }
  base::Result<std::string> navigated = tab.Call("Page.navigate", json{{"url", url}});
  if (!navigated) return std::unexpected(navigated.error());
  const json navigation = Parse(*navigated);
  if (const std::string failed = Str(navigation, "errorText"); !failed.empty()) {
    return Fail(ErrorCode::kNetwork, "the browser could not open " + url + ": " + failed);
  }
  const std::string main_frame = Str(navigation, "frameId");

  BrowserPage page;
  bool loaded = false;
  bool asked = false;    // any request for the site API was seen
  bool success = false;  // an answer that reports success came
  Clock::time_point quiet_since;  // the load, or the end of the latest API request
  std::map<std::string, int> under_way;  // API request id -> response status, 0 before it
  // While the document may be the robot check the grace does not run: a person may be
  // passing it in the window. It is looked at on each load and, while it is the check,
  // every kCheckLook, since a check may also give way to the product without a load
  // (not while a new document is on its way: its load is looked at).
  bool checking = static_cast<bool>(limits.is_robot_check);
  Clock::time_point next_look = Clock::time_point::max();
  auto look_at_document = [&]() -> base::Result<void> {
    base::Result<std::pair<std::string, std::string>> seen = TakeDocument(tab, url);
    if (!seen && connection.broken()) return std::unexpected(seen.error());
    // A document taken in the middle of a navigation may not read: it is looked at
    // again, and the load that follows is looked at too.
    const bool still = !seen || limits.is_robot_check(seen->second, seen->first);
    if (checking && !still) quiet_since = Clock::now();
    checking = still;
    next_look = checking ? Clock::now() + kCheckLook : Clock::time_point::max();
    return {};
  };
  while (!(loaded && success)) {
    // The site's script retries a failed call (the first call of a visit fetches its
    // token and fails), so a failed answer ends the wait only when no retry follows.
    const bool quiet = loaded && under_way.empty() && !checking;
    Clock::time_point wake = deadline;
    if (quiet && limits.api_grace) wake = std::min(wake, quiet_since + *limits.api_grace);
    Clock::time_point look = limits.stop ? std::min(wake, Clock::now() + kStopCheck) : wake;
    if (loaded) look = std::min(look, next_look);
    std::optional<DevtoolsEvent> event = tab.NextEvent(look);
    if (connection.broken()) return Fail(ErrorCode::kNetwork, connection.broken_cause());
    if (limits.stop && limits.stop->load(std::memory_order_relaxed)) {
      return Fail(ErrorCode::kNetwork, "interrupted", base::Cause::kStopped);
    }
    if (loaded && checking && Clock::now() >= next_look) {
      if (base::Result<void> looked = look_at_document(); !looked) {
        return std::unexpected(looked.error());
      }
    }
    if (!event) {
      if (Clock::now() >= wake && wake != deadline && quiet) break;
      if (Clock::now() >= deadline) break;
      continue;
    }
    const json params = Parse(event->params);
    const std::string request = Str(params, "requestId");
    if (event->method == "Fetch.requestPaused") {
      // Only the blocked kinds are paused. A failure to fail one is the tab's own
      // trouble (it was closed, the request went away): the read goes on.
      (void)tab.Call("Fetch.failRequest",
                     json{{"requestId", request}, {"errorReason", "BlockedByClient"}});
    } else if (event->method == "Page.loadEventFired") {
      // Only the load of the page asked for counts: the tab's first about:blank may
      // report its own load after the page domain is enabled.
      if (page.status == 0) continue;
      if (!loaded) quiet_since = Clock::now();
      loaded = true;
      if (limits.is_robot_check) {
        if (base::Result<void> looked = look_at_document(); !looked) {
          return std::unexpected(looked.error());
        }
      }
    } else if (event->method == "Inspector.targetCrashed") {
      return Fail(ErrorCode::kNetwork, "the tab crashed while reading " + url);
    } else if (event->method == "Network.requestWillBeSent") {
      const std::string request_url = params.is_object() && params.contains("request")
                                          ? Str(params["request"], "url")
                                          : "";
      if (!limits.site_api_marker.empty() &&
          request_url.find(limits.site_api_marker) != std::string::npos) {
        asked = true;
        under_way.emplace(request, 0);
        page.api_requests.push_back(request_url);
      }
    } else if (event->method == "Network.responseReceived") {
      const json& response = params.is_object() && params.contains("response")
                                 ? params["response"]
                                 : json();
      const int status = response.is_object() && response.contains("status") &&
                                 response["status"].is_number()
                             ? response["status"].get<int>()
                             : 0;
      if (Str(params, "type") == "Document" && Str(params, "frameId") == main_frame) {
        page.url = Str(response, "url");
        page.status = status;
        // A new document of the page (the check reloading once passed) may be the
        // check again: the grace waits for its load to be looked at.
        if (limits.is_robot_check) {
          checking = true;
          next_look = Clock::time_point::max();
        }
      }
      if (const auto found = under_way.find(request); found != under_way.end()) {
        found->second = status;
      }
    } else if (event->method == "Network.loadingFinished" && under_way.contains(request)) {
      const int status = under_way[request];
      under_way.erase(request);
      quiet_since = Clock::now();
      if (status < 200 || status > 299) {
        if (!page.api_answer) {
          page.api_missing = "the site API answered with status " + std::to_string(status);
        }
        continue;
      }
      base::Result<std::string> body =
          tab.Call("Network.getResponseBody", json{{"requestId", request}});
      if (!body) {
        if (connection.broken()) return std::unexpected(body.error());
        if (!page.api_answer) page.api_missing = "its body could not be taken: " + body.error().detail;
        continue;
      }
      const json answer = Parse(*body);
      const std::string text = Str(answer, "body");
      page.api_answer = answer.is_object() && answer.value("base64Encoded", false)
                            ? DecodeBase64(text)
                            : text;
      page.api_missing.clear();
      success = ReportsSuccess(*page.api_answer);
    } else if (event->method == "Network.loadingFailed" && under_way.contains(request)) {
      under_way.erase(request);
      quiet_since = Clock::now();
      if (!page.api_answer) {
        page.api_missing = "the site API request failed: " + Str(params, "errorText");
      }
    }
  }
  if (!loaded && !page.api_answer) {
    return Fail(ErrorCode::kNetwork,
                url + " neither loaded nor gave the site API's answer within " +
                    std::to_string(limits.page_wait.count()) + " ms",
                base::Cause::kTimedOut);
  }
  if (!page.api_answer && page.api_missing.empty()) {
    page.api_missing = !asked ? "the page did not ask for the site API"
                              : "the site API did not answer within " +
                                    std::to_string(limits.page_wait.count()) + " ms";
  }
  base::Result<std::pair<std::string, std::string>> document = TakeDocument(tab, url);
  if (!document) return std::unexpected(document.error());
  page.url = std::move(document->first);
  page.html = std::move(document->second);
  return page;
}

}  // namespace browser
