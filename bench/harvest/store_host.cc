/*
 * Runs a set of demo stores in a forked child, tied to the parent by two pipes. Over one, the
 * child sends each store's port as a raw int in plan order; Start reads one per plan and so waits
 * until each store has reported. The other carries no data: the destructor closes it to tell the
 * child to stop.
 */
#include "bench/harvest/store_host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace bench {
namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t done = ::read(fd, bytes, size);
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// The child: every store started, its port reported (0 when it failed), then served
// until the parent closes the lifeline or ends.
[[noreturn]] void Serve(const std::vector<StorePlan>& plans, int ports, int lifeline) {
  std::vector<std::unique_ptr<tools::DemoStore>> stores;
  for (const StorePlan& plan : plans) {
    stores.push_back(std::make_unique<tools::DemoStore>(plan.options));
    if (!plan.picture_base.empty()) stores.back()->SetPictureBase(plan.picture_base);
    if (!plan.page_authority.empty())
      stores.back()->SetPageAuthority(plan.page_authority);
    int port = stores.back()->Start() ? stores.back()->port() : 0;
    // The list is written before the port is sent, so a parent that has the port can already read
    // the file.
    std::ofstream list(plan.job_list, std::ios::binary);
    list << stores.back()->JobList();
    list.close();
    if (!list) port = 0;
    if (!WriteAll(ports, &port, sizeof port)) ::_exit(1);
  }
  ::close(ports);
  // Nothing is written to this pipe, so the read blocks until the last write end closes and it
  // returns 0.
  char ignored;
  while (::read(lifeline, &ignored, 1) > 0) {
  }
  for (auto& store : stores) store->Stop();
  ::_exit(0);
}

}  // namespace

// The lifeline must close before the wait, or the child would go on serving and waitpid would
// block.
StoreHost::~StoreHost() {
  if (lifeline_ >= 0) ::close(lifeline_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

base::Result<void> StoreHost::Start(const std::vector<StorePlan>& stores) {
  int ports[2], lifeline[2];
  // Close-on-exec keeps programs the parent spawns later from inheriting the lifeline's write end,
  // which would hold the child alive.
  if (::pipe2(ports, O_CLOEXEC) != 0 || ::pipe2(lifeline, O_CLOEXEC) != 0)
    return base::Fail(base::ErrorCode::kIo, "cannot make the store host's pipes");
  pid_ = ::fork();
  if (pid_ < 0) return base::Fail(base::ErrorCode::kIo, "cannot fork the store host");
  if (pid_ == 0) {
    ::close(ports[0]);
    ::close(lifeline[1]);
    Serve(stores, ports[1], lifeline[0]);
  }
  ::close(ports[1]);
  ::close(lifeline[0]);
  lifeline_ = lifeline[1];
  for (std::size_t i = 0; i < stores.size(); ++i) {
    int port = 0;
    // A child that dies early gives end of file here, since the parent has closed its own write
    // end. On failure pid_ and lifeline_ stay set, so the destructor still ends the child.
    if (!ReadAll(ports[0], &port, sizeof port) || port == 0) {
      ::close(ports[0]);
      return base::Fail(base::ErrorCode::kNetwork, "a demo store did not start");
    }
    ports_.push_back(port);
  }
  ::close(ports[0]);
  return {};
}

}  // namespace bench
