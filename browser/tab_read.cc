#include "browser/tab_read.h"

#include <nlohmann/json.hpp>
#include <set>

namespace browser {
namespace {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

json Parse(const std::string& text) { return json::parse(text, nullptr, false); }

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

base::Result<BrowserPage> ReadInTab(DevtoolsConnection& connection, const std::string& url,
                                    const TabLimits& limits) {
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline = started + limits.page_wait;
  Tab tab(connection, limits.command_wait);
  if (base::Result<void> opened = tab.Open(); !opened) return std::unexpected(opened.error());
  for (const char* domain : {"Page.enable", "Network.enable"}) {
    if (base::Result<std::string> enabled = tab.Call(domain, json::object()); !enabled) {
      return std::unexpected(enabled.error());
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
  Clock::time_point loaded_at;
  std::set<std::string> api_requests;
  std::string api_request;  // the one whose response came
  int api_status = 0;
  bool api_done = false;  // answered, failed, or refused
  while (!(loaded && api_done)) {
    Clock::time_point wake = deadline;
    if (loaded && api_requests.empty() && limits.api_grace) {
      wake = std::min(wake, loaded_at + *limits.api_grace);
    }
    std::optional<DevtoolsEvent> event = tab.NextEvent(wake);
    if (connection.broken()) return Fail(ErrorCode::kNetwork, connection.broken_cause());
    if (!event) {
      if (Clock::now() >= deadline) break;
      if (loaded && api_requests.empty()) {
        page.api_missing = "the page did not ask for the site API";
        break;
      }
      continue;
    }
    const json params = Parse(event->params);
    if (event->method == "Page.loadEventFired") {
      loaded = true;
      loaded_at = Clock::now();
    } else if (event->method == "Inspector.targetCrashed") {
      return Fail(ErrorCode::kNetwork, "the tab crashed while reading " + url);
    } else if (event->method == "Network.requestWillBeSent") {
      const std::string request_url = params.is_object() && params.contains("request")
                                          ? Str(params["request"], "url")
                                          : "";
      if (request_url.find(kSiteApiMarker) != std::string::npos) {
        api_requests.insert(Str(params, "requestId"));
      }
    } else if (event->method == "Network.responseReceived") {
      const std::string request = Str(params, "requestId");
      const json& response = params.is_object() && params.contains("response")
                                 ? params["response"]
                                 : json();
      const std::string response_url = Str(response, "url");
      if (Str(params, "type") == "Document" && Str(params, "frameId") == main_frame) {
        page.url = response_url;
        if (response.is_object() && response.contains("status") &&
            response["status"].is_number()) {
          page.status = response["status"].get<int>();
        }
      }
      if (response_url.find(kSiteApiMarker) != std::string::npos) {
        api_requests.insert(request);
        api_request = request;
        api_status = response.is_object() && response.contains("status") &&
                             response["status"].is_number()
                         ? response["status"].get<int>()
                         : 0;
      }
    } else if (event->method == "Network.loadingFinished" && !api_done &&
               Str(params, "requestId") == api_request && !api_request.empty()) {
      api_done = true;
      if (api_status < 200 || api_status > 299) {
        page.api_missing = "the site API answered with status " + std::to_string(api_status);
        continue;
      }
      base::Result<std::string> body =
          tab.Call("Network.getResponseBody", json{{"requestId", api_request}});
      if (!body) {
        if (connection.broken()) return std::unexpected(body.error());
        page.api_missing = "its body could not be taken: " + body.error().detail;
        continue;
      }
      const json answer = Parse(*body);
      const std::string text = Str(answer, "body");
      page.api_answer = answer.is_object() && answer.value("base64Encoded", false)
                            ? DecodeBase64(text)
                            : text;
    } else if (event->method == "Network.loadingFailed" && !api_done &&
               api_requests.contains(Str(params, "requestId"))) {
      api_done = true;
      page.api_missing = "the site API request failed: " + Str(params, "errorText");
    }
  }
  if (!loaded && !page.api_answer) {
    return Fail(ErrorCode::kNetwork,
                url + " neither loaded nor gave the site API's answer within " +
                    std::to_string(limits.page_wait.count()) + " ms");
  }
  if (!api_done && page.api_missing.empty()) {
    page.api_missing = api_requests.empty()
                           ? "the page did not ask for the site API"
                           : "the site API did not answer within " +
                                 std::to_string(limits.page_wait.count()) + " ms";
  }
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
  page.url = pair[0].get<std::string>();
  page.html = pair[1].get<std::string>();
  return page;
}

}  // namespace browser
