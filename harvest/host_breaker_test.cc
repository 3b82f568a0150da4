/*
 * Feeds HostBreaker hand-made transfer results and checks which addresses it then takes for down,
 * with no network in play. Record takes the outcomes one after another and Down reads the state
 * they leave, so the order of the calls is what is tested. The first test finds where the breaker
 * trips and what sets it back; the second shows that a tripped breaker stays so and what error a
 * refused address gets.
 */
#include "harvest/host_breaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/failure_cause.h"
#include "harvest/texts.h"

namespace harvest {
namespace {

// The cause is passed apart from the text because the failures built here share the code kNetwork,
// and a stall, a refusal and the run's stop differ by cause.
base::Error Network(const char* detail, base::Cause cause) {
  return {base::ErrorCode::kNetwork, detail, cause};
}
// The status goes into the cause code as a number too, so 503 and 404 can be told apart without
// reading the text.
base::Error Status(int status) {
  return {base::ErrorCode::kHttpStatus,
          "status " + std::to_string(status),
          {base::Cause::kHttpStatus, status}};
}

// The limit lies between the first two rows: eight failures in a row trip the breaker, seven do
// not.
TEST(HostBreaker, FailuresInARowFromOneHostPutItDown) {
  const base::Error stall = Network("stalled: no data for 30 s", base::Cause::kStalled);
  const base::Error server = Status(503);
  struct Row {
    const char* name;
    // An empty result, written {}, is a transfer that worked.
    std::vector<base::Result<void>> outcomes;  // from http://a.example:8080/
    bool down;
  };
  // The rows with an answer in between hold eight 503s each, enough to trip a plain count: they
  // run 4 and 4 around the success, and 4, 3 and 1 around the 404 and the 429. Only a count that
  // starts again at an answer leaves the host up.
  const Row kRows[] = {
      {"eight stalls", std::vector<base::Result<void>>(8, std::unexpected(stall)), true},
      {"seven are not enough", std::vector<base::Result<void>>(7, std::unexpected(stall)),
       false},
      {"eight 5xx and refused connections mixed",
       {std::unexpected(server),
        std::unexpected(
            Network("Couldn't connect to server", base::Cause::kConnectionRefused)),
        std::unexpected(server), std::unexpected(server), std::unexpected(server),
        std::unexpected(Network("the transfer ran past its deadline of 600 s",
                                base::Cause::kPastDeadline)),
        std::unexpected(server), std::unexpected(server)},
       true},
      {"an answer between starts afresh",
       {std::unexpected(server),
        std::unexpected(server),
        std::unexpected(server),
        std::unexpected(server),
        {},
        std::unexpected(server),
        std::unexpected(server),
        std::unexpected(server),
        std::unexpected(server)},
       false},
      {"404 and 429 are answers",
       {std::unexpected(server), std::unexpected(server), std::unexpected(server),
        std::unexpected(server), std::unexpected(Status(404)), std::unexpected(server),
        std::unexpected(server), std::unexpected(server), std::unexpected(Status(429)),
        std::unexpected(server)},
       false},
      {"the run's stop is no failure of the host",
       std::vector<base::Result<void>>(
           8, std::unexpected(Network("interrupted", base::Cause::kStopped))),
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A breaker of its own for each row, or the failures of one row would count in the next.
    HostBreaker breaker;
    for (const base::Result<void>& outcome : row.outcomes)
      breaker.Record("http://a.example:8080/item/1.html", outcome);
    // Another path and a capital letter in the host still mean the same host.
    EXPECT_EQ(breaker.Down("http://A.example:8080/img/x.jpg"), row.down);
    // Without a port an http address means port 80, so the failures on 8080 must not count here.
    EXPECT_FALSE(breaker.Down("http://a.example/item/1.html")) << "another port";
    EXPECT_FALSE(breaker.Down("http://b.example:8080/item/1.html"));
  }
}

TEST(HostBreaker, ADownHostStaysDownAndIsNamedToTheSeller) {
  HostBreaker breaker;
  for (int i = 0; i < 8; ++i)
    breaker.Record("https://dead.example/item/1.html",
                   base::Result<void>(std::unexpected(
                       Network("stalled: no data for 30 s", base::Cause::kStalled))));
  // A success that comes after the trip, as from a transfer already under way, must not bring the
  // host back.
  breaker.Record("https://dead.example/item/2.html", base::Result<void>());
  EXPECT_TRUE(breaker.Down("https://dead.example/x")) << "down for the rest of the run";
  // The text names the bare host: the user part, path and query are gone and the capital is
  // lowered.
  const base::Error error = HostBreaker::DownError("https://user@Dead.example/x?y");
  EXPECT_EQ(error.code, base::ErrorCode::kNetwork);
  EXPECT_EQ(error.detail, "the host does not answer: dead.example");
  EXPECT_EQ(error.cause.cause, base::Cause::kHostNotAnswering);
  EXPECT_EQ(FailureCause(error.cause, error.detail),
            UserTexts().causes.host_not_answering);
  // Text that holds no host is never down, even while another host is.
  EXPECT_FALSE(breaker.Down("no address"));
}

}  // namespace
}  // namespace harvest
