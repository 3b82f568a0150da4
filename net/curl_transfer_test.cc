#include "net/curl_transfer.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "net/scripted_server.h"

namespace net {
namespace {

// Throws from the callback named by `where`, the way an allocation can fail there.
class ThrowingSink : public TransferSink {
 public:
  enum class Where { kHeader, kBody };
  explicit ThrowingSink(Where where) : where_(where) {}
  void OnHeaderLine(std::string_view) override {
    if (where_ == Where::kHeader) throw std::bad_alloc();
  }
  bool OnBody(long, std::string_view) override {
    if (where_ == Where::kBody) throw std::bad_alloc();
    return true;
  }

 private:
  Where where_;
};

class CollectingSink : public TransferSink {
 public:
  void OnHeaderLine(std::string_view) override {}
  bool OnBody(long, std::string_view bytes) override {
    body.append(bytes);
    return true;
  }
  std::string body;
};

TEST(Transfer, ASinksExceptionComesOutAndLeavesTheHandleUsable) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    while (connection.ReadRequest()) connection.Send(Response("200 OK", "page"));
  });
  struct Row {
    const char* name;
    ThrowingSink::Where where;
  };
  const Row kRows[] = {{"in a header line", ThrowingSink::Where::kHeader},
                       {"in the body", ThrowingSink::Where::kBody}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ThrowingSink throwing(row.where);
    EXPECT_THROW(Transfer(server.Url("/"), TransferSpec{}, throwing), std::bad_alloc);

    CollectingSink collecting;
    const base::Result<long> again =
        Transfer(server.Url("/"), TransferSpec{}, collecting);
    ASSERT_TRUE(again.has_value()) << again.error().detail;
    EXPECT_EQ(*again, 200);
    EXPECT_EQ(collecting.body, "page");
  }
}

}  // namespace
}  // namespace net
