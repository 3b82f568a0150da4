// Failed requests of one product against a scripted loopback server: which are made
// again, how often and after how long. The waits are measured through the retry events
// and the policy's sleep, never slept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "harvest/harvest_item.h"
#include "harvest/prepare_items.h"
#include "harvest/run.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// What the server answers the n-th request for one target (the last answer repeats):
// whole responses, or a response cut off mid-body and the connection closed.
using Answers = std::vector<std::string>;

// Collects the retry, request and end events of one run for checking after HarvestItem returns. It
// takes no lock, so calls into it must not overlap.
class Recorder : public harvest::RunObserver {
 public:
  void OnRetry(const harvest::RequestRetried& event) override {
    retries.push_back(event);
  }
  void OnRequest(const harvest::RequestMade& event) override {
    requests[event.what].push_back(event.attempt);
  }
  void OnItemEnd(const harvest::ItemEnded& event) override { ends.push_back(event); }
  std::vector<harvest::RequestRetried> retries;
  // The attempt of each request told, by what it was for.
  std::map<std::string, std::vector<int>> requests;
  std::vector<harvest::ItemEnded> ends;
};

// One case of the table. The answers are functions because the good page and description contain
// the server's address, which exists only once the row's server is up.
struct Row {
  const char* name;
  std::function<Answers(const std::string& page)> page;
  // Gets the bare JPEG bytes, where the other two get a whole response, so a row has to wrap them
  // in net::Response itself.
  std::function<Answers(const std::string& picture)> picture;
  std::function<Answers(const std::string& description)> description;
  harvest::ItemOutcome want;
  // The picture count adds the product's own picture and the one in the description: an
  // undisturbed run makes 1, 2 and 1 requests.
  int want_page_requests, want_picture_requests, want_description_requests;
  std::vector<int> want_delays_ms;  // in order: pages' and description's, then pictures'
  std::vector<std::string> want_retried;  // what each retry was for
};

TEST(Retries, WhatIsAskedAgainAndWhen) {
  const std::string jpeg =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(24, 24, 3), 90).value();
  auto ok_page = [](const std::string& page) { return Answers{page}; };
  auto ok_picture = [](const std::string& picture) {
    return Answers{net::Response("200 OK", picture, "Content-Type: image/jpeg\r\n")};
  };
  auto ok_description = [](const std::string& description) {
    return Answers{description};
  };
  // Status and header alone would earn a retry, as the Retry-After: 7 row shows. The captcha
  // action in the body has to win over them.
  const std::string robot_check =
      net::Response("429 Too Many Requests",
                    "<script>window._config_ = {\"action\":\"captcha\"};</script>",
                    "Retry-After: 1\r\n");
  const Row kRows[] = {
      {"the page answers 503 once, with Retry-After: 1",
       [](const std::string& page) {
         // One second is also the first step of the backoff, so this row shows that a retry
         // happens, but not which of the two set its wait.
         return Answers{
             net::Response("503 Service Unavailable", "busy", "Retry-After: 1\r\n"),
             page};
       },
       ok_picture,
       ok_description,
       harvest::ItemOutcome::kHarvested,
       2,
       2,
       1,
       {1000},
       {"page"}},
      {"the page answers 429 with Retry-After: 7",
       [](const std::string& page) {
         // Seven seconds differs from the backoff's first step of one, so a delay of 7000 shows
         // that the header was followed.
         return Answers{
             net::Response("429 Too Many Requests", "slow down", "Retry-After: 7\r\n"),
             page};
       },
       ok_picture,
       ok_description,
       harvest::ItemOutcome::kHarvested,
       2,
       2,
       1,
       {7000},
       {"page"}},
      {"the page answers 503 every time: three retries, 1, 2 and 4 s apart",
       [](const std::string&) {
         // The single answer repeats, so the first request and its three retries all get 503,
         // which makes 4. Without a page the picture and description addresses stay unknown, hence
         // the two zeros.
         return Answers{net::Response("503 Service Unavailable", "down")};
       },
       ok_picture,
       ok_description,
       harvest::ItemOutcome::kFailed,
       4,
       0,
       0,
       {1000, 2000, 4000},
       {"page", "page", "page"}},
      {"the page answers 404: exactly one request",
       [](const std::string&) {
         return Answers{net::Response("404 Not Found", "no such page")};
       },
       ok_picture,
       ok_description,
       harvest::ItemOutcome::kFailed,
       1,
       0,
       0,
       {},
       {}},
      {"a robot check, even with 429 and Retry-After: one request",
       [robot_check](const std::string&) { return Answers{robot_check}; },
       ok_picture,
       ok_description,
       harvest::ItemOutcome::kBlocked,
       1,
       0,
       0,
       {},
       {}},
      {"a picture's connection reset mid-body once",
       ok_page,
       [](const std::string& picture) {
         const std::string whole =
             net::Response("200 OK", picture, "Content-Type: image/jpeg\r\n");
         // Keeps the headers and the first half of the picture while Content-Length still names
         // the full size: of 1000 bytes, 500 are sent. The second answer is complete, so this
         // picture takes two requests and the description's one.
         return Answers{whole.substr(0, whole.size() - picture.size() / 2), whole};
       },
       ok_description,
       harvest::ItemOutcome::kHarvested,
       1,
       3,
       1,
       {1000},
       {"picture"}},
      {"a picture answers 404: one request, the product partial",
       ok_page,
       [](const std::string&) { return Answers{net::Response("404 Not Found", "gone")}; },
       ok_description,
       harvest::ItemOutcome::kPartial,
       1,
       2,
       1,
       {},
       {}},
      {"a picture answers 503 with Retry-After: 9 once: its wait, not the backoff",
       ok_page,
       [](const std::string& picture) {
         return Answers{
             net::Response("503 Service Unavailable", "busy", "Retry-After: 9\r\n"),
             net::Response("200 OK", picture, "Content-Type: image/jpeg\r\n")};
       },
       ok_description,
       harvest::ItemOutcome::kHarvested,
       1,
       3,
       1,
       {9000},
       {"picture"}},
      {"a picture answers 503 with a Retry-After of nine digits: not asked again, as for "
       "a day",
       ok_page,
       [](const std::string&) {
         // That is over 31 years, and in milliseconds it exceeds a 32-bit int. The description's
         // picture still arrives, so the product is partial, with one request for each picture.
         return Answers{net::Response("503 Service Unavailable", "busy",
                                      "Retry-After: 999999999\r\n")};
       },
       ok_description,
       harvest::ItemOutcome::kPartial,
       1,
       2,
       1,
       {},
       {}},
      {"a picture answers 503 with a date years ahead: not asked again either",
       ok_page,
       [](const std::string&) {
         // Retry-After may also be an HTTP date. If it were ignored as unreadable, the plain
         // backoff would remain and a retry would follow.
         return Answers{net::Response("503 Service Unavailable", "busy",
                                      "Retry-After: Fri, 01 Jan 2100 00:00:00 GMT\r\n")};
       },
       ok_description,
       harvest::ItemOutcome::kPartial,
       1,
       2,
       1,
       {},
       {}},
      {"a picture answers 500 twice",
       ok_page,
       [](const std::string& picture) {
         const std::string error = net::Response("500 Internal Server Error", "oops");
         // Requests 0 and 1 fail and request 2 succeeds; with the description's picture that makes
         // 4. The wait doubles from 1000 to 2000.
         return Answers{error, error,
                        net::Response("200 OK", picture, "Content-Type: image/jpeg\r\n")};
       },
       ok_description,
       harvest::ItemOutcome::kHarvested,
       1,
       4,
       1,
       {1000, 2000},
       {"picture", "picture"}},
      {"the description page answers 500 every time: partial, with its cause",
       ok_page,
       ok_picture,
       [](const std::string&) {
         // The error body is itself an image tag, so the status has to decide, not whether the
         // body reads as a description. The description's picture is never learnt of, which leaves
         // one picture request.
         return Answers{net::Response("500 Internal Server Error", "<img src=\"x\">")};
       },
       harvest::ItemOutcome::kPartial,
       1,
       1,
       4,
       {1000, 2000, 4000},
       {"description", "description", "description"}},
  };

  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::mutex mutex;
    std::map<std::string, int> seen;  // requests per target
    std::map<std::string, Answers> answers;
    // Declared after the mutex and the maps that its handler captures by reference, so it is
    // destroyed before them.
    net::ScriptedServer server([&](net::ScriptedServer::Connection& connection) {
      while (std::optional<std::string> request = connection.ReadRequest()) {
        std::string answer;
        bool whole;
        {
          std::lock_guard lock(mutex);
          const std::string target = net::RequestTarget(*request);
          const Answers& list = answers[target];
          const int n = seen[target]++;
          // A target without answers gets 404; testing for that first also keeps size() - 1 from
          // wrapping around. With two answers, requests 0, 1 and 2 get answers 0, 1 and 1.
          answer = list.empty() ? net::Response("404 Not Found", "")
                                : list[std::min<std::size_t>(n, list.size() - 1)];
          const std::size_t length = answer.find("Content-Length: ");
          // Compares the bytes at hand with the header block, its blank line and the announced
          // length; 16 is the length of "Content-Length: ". The half picture falls short, so the
          // handler returns after sending it instead of reading another request.
          whole = answer.size() >=
                  answer.find("\r\n\r\n") + 4 + std::stoul(answer.substr(length + 16));
        }
        connection.Send(answer);
        if (!whole) return;  // cut off: the connection closes mid-body
      }
    });
    const std::string picture_url = server.Url("/img/m1.jpg");
    const std::string description_url = server.Url("/desc.html");
    const std::string desc_picture = server.Url("/img/d1.jpg");
    const std::string description = net::Response(
        "200 OK", "<img src=\"" + desc_picture + "\">", "Content-Type: text/html\r\n");
    // The quoted 'x{' after the data object has an unmatched brace, so counting braces through the
    // whole script would not balance.
    const std::string page = net::Response(
        "200 OK",
        "<script>\r\n window.runParams = {\r\n data: "
        "{\"imageModule\":{\"imagePathList\":[\"" +
            picture_url + "\"]},\"descriptionModule\":{\"descriptionUrl\":\"" +
            description_url + "\"}},\r\n csrfToken: 'x{'\r\n };\r\n</script>",
        "Content-Type: text/html\r\n");
    const std::string picture =
        net::Response("200 OK", jpeg, "Content-Type: image/jpeg\r\n");
    answers["/item/301.html"] = row.page(page);
    answers["/img/m1.jpg"] = row.picture(jpeg);
    // This picture succeeds in every row, so a picture failure concerns m1.jpg alone.
    answers["/img/d1.jpg"] = {picture};
    answers["/desc.html"] = row.description(description);

    const testing_support::TempFolder root_folder("retry_run_e2e_");
    const fs::path root = root_folder.path();
    harvest::RunState run;
    run.url_list = {server.Url("/item/301.html")};
    run.item_total = 1;
    run.target = harvest::HarvestTarget::kAll;
    run.save_folder = base::SystemPath::FromFs(root / "images") + "/";
    run.caption = "c";
    run.connections = 1;
    std::vector<int> slept_ms;
    run.retry = harvest::RetriesOf(3);
    // A constant in place of a random number makes the backoff exactly 1000, 2000 and 4000 ms, so
    // the delays can be compared for equality.
    run.retry.jitter = [] { return 0.5; };
    run.retry.sleep = [&slept_ms](std::chrono::milliseconds delay,
                                  const std::atomic<bool>*) {
      slept_ms.push_back(static_cast<int>(delay.count()));
      return true;
    };
    // Every look at the clock is an hour on: a picture's retry is due at once.
    auto fake_now = std::make_shared<std::chrono::steady_clock::time_point>();
    // The time is held through a shared pointer, so copies of this function advance one clock. It
    // reads 1 h, then 2 h, so even the 9 s wait has passed by the next look.
    run.retry.now = [fake_now] { return *fake_now += std::chrono::hours(1); };
    Recorder recorder;
    run.observer = &recorder;
    // Takes the addresses, folder and target from the run, so those have to be set before this
    // call.
    run.items =
        harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
    harvest::HarvestItem(run, 0);

    // Ends the whole test on failure, later rows included, because the next line reads element 0.
    ASSERT_EQ(recorder.ends.size(), 1u);
    const harvest::ItemEnded& end = recorder.ends[0];
    EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(row.want))
        << end.error;
    // Indexing the map yields 0 for a target that was never requested, which is what rows with a
    // wanted count of 0 rely on.
    EXPECT_EQ(seen["/item/301.html"], row.want_page_requests);
    EXPECT_EQ(seen["/img/m1.jpg"] + seen["/img/d1.jpg"], row.want_picture_requests);
    EXPECT_EQ(seen["/desc.html"], row.want_description_requests);
    // Each page request the server saw was told as it went out, numbered.
    for (const auto& [what, count] :
         {std::pair{"page", row.want_page_requests},
          std::pair{"description", row.want_description_requests}}) {
      // A count of 4 expects {1, 2, 3, 4}; a count of 0 expects an empty list, which is also what
      // indexing the recorder's map gives for an unknown name.
      std::vector<int> attempts;
      for (int attempt = 1; attempt <= count; ++attempt) attempts.push_back(attempt);
      EXPECT_EQ(recorder.requests[what], attempts) << what;
    }
    std::vector<int> delays;
    std::vector<std::string> retried;
    for (const harvest::RequestRetried& retry : recorder.retries) {
      delays.push_back(retry.delay_ms);
      retried.push_back(retry.what);
      EXPECT_FALSE(retry.cause.empty());
    }
    EXPECT_EQ(delays, row.want_delays_ms);
    EXPECT_EQ(retried, row.want_retried);
    // The product's thread slept exactly the pages' waits; the pictures' waited in the
    // flight without holding the thread.
    std::vector<int> page_delays;
    // Leaves out the pictures' retries: in the row with Retry-After: 9 nothing remains, so the
    // sleep function must not have been called at all.
    for (const harvest::RequestRetried& retry : recorder.retries)
      if (retry.what != "picture") page_delays.push_back(retry.delay_ms);
    EXPECT_EQ(slept_ms, page_delays);
    if (!row.want_retried.empty() && row.want_retried[0] == "description") {
      EXPECT_TRUE(end.description_failed);
      EXPECT_NE(end.error.find("the description page could not be fetched (status 500)"),
                std::string::npos)
          << end.error;
    }
    fs::remove_all(root);
  }
}

}  // namespace
