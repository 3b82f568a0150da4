/*
 * A single-threaded epoll loop in a forked child relays TCP connections between the listening
 * sockets and loopback backends, releasing bytes only when they fall due. Reads stamp each chunk
 * with a due time and queue it for its direction; after each batch of events the loop flushes what
 * is due, drops finished pairs and adjusts what each socket waits for. The parent keeps the write
 * end of a pipe, and closing it ends the child. Each Prepare must come before Start, because the
 * child inherits only the sockets that exist at the fork.
 */
#include "bench/harvest/delay_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <optional>
#include <string>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point due;
  std::string bytes;
  bool end = false;  // the sender shut its side: pass the shutdown on
};

struct Pair;

// One socket of a pair, as epoll knows it.
struct End {
  Pair* pair = nullptr;
  int fd = -1;
  bool reading = true;   // not yet at its end of stream
  bool blocked = false;  // a write to it would block: wait for EPOLLOUT
  // The event mask last given to epoll for this socket, so that Watch can skip the system call
  // when nothing changed.
  unsigned interest = 0;
};

// Bytes on their way from one end to the other, in order.
struct Direction {
  End* from = nullptr;
  End* to = nullptr;
  std::deque<Chunk> queue;
  std::size_t sent = 0;  // bytes of the front chunk written already
  bool delivered_end = false;
};

struct Pair {
  End client, server;
  Direction up, down;  // client to server, server to client
  Clock::time_point accepted;
  bool broken = false;
};

// Without this, Nagle's algorithm could hold small writes back until earlier ones are
// acknowledged, adding delay beyond the modelled one.
void SetNoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

class Relay {
 public:
  Relay(std::vector<int> listeners, std::vector<int> backends, int lifeline, int rtt_ms)
      : listeners_(std::move(listeners)),
        backends_(std::move(backends)),
        lifeline_(lifeline),
        half_(std::chrono::microseconds(rtt_ms * 500)),
        first_(std::chrono::microseconds(rtt_ms * 1500)),
        epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

  [[noreturn]] void Serve() {
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      epoll_event event{};
      event.events = EPOLLIN;
      // The tag tells three kinds of source apart: a listener's small index, all ones for the
      // lifeline, and otherwise the address of an End, which can be neither.
      event.data.u64 = i;
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listeners_[i], &event);
    }
    epoll_event life{};
    life.events = EPOLLIN;
    life.data.u64 = kLifeline;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, lifeline_, &life);
    epoll_event events[64];
    for (;;) {
      const int ready = ::epoll_wait(epoll_, events, 64, TimeoutMs());
      for (int i = 0; i < ready; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        // Nothing is written to the pipe, so an event here means its write end has closed. _exit
        // skips the exit handlers and stdio buffers inherited from the parent.
        if (tag == kLifeline) ::_exit(0);
        if (tag < listeners_.size()) {
          Accept(static_cast<std::size_t>(tag));
          continue;
        }
        End& end = *reinterpret_cast<End*>(tag);
        // Clearing the flag lets the Flush below try again; if the socket is still full, Flush
        // sets it once more.
        if (events[i].events & EPOLLOUT) end.blocked = false;
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(end);
      }
      const Clock::time_point now = Clock::now();
      // Pairs are erased only after the whole batch is handled, since a later event in it may
      // still point to an End of the same pair.
      for (auto it = pairs_.begin(); it != pairs_.end();) {
        Pair& pair = *it;
        if (!pair.broken) Flush(pair.up, now);
        if (!pair.broken) Flush(pair.down, now);
        // One direction may end while the other still carries data, so a pair without errors stays
        // until both shutdowns have been passed on.
        const bool done =
            pair.broken || (pair.up.delivered_end && pair.down.delivered_end);
        if (done) {
          ::close(pair.client.fd);
          ::close(pair.server.fd);
          it = pairs_.erase(it);
        } else {
          Watch(pair.client);
          Watch(pair.server);
          ++it;
        }
      }
    }
  }

 private:
  static constexpr std::uint64_t kLifeline = ~std::uint64_t{0};

  // Until the next chunk falls due; a blocked end wakes by epoll instead.
  int TimeoutMs() const {
    // Only queue fronts need checking, because due times never decrease within a queue. With
    // nothing to wait for, -1 makes epoll_wait sleep until an event.
    std::optional<Clock::time_point> next;
    for (const Pair& pair : pairs_) {
      for (const Direction* direction : {&pair.up, &pair.down}) {
        if (direction->queue.empty() || direction->to->blocked) continue;
        const Clock::time_point due = direction->queue.front().due;
        if (!next || due < *next) next = due;
      }
    }
    if (!next) return -1;
    // Rounded up: with 0.4 ms left, a timeout of 0 would make the loop spin until the chunk fell
    // due, while 1 ms wakes it just after.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<long long>(0, wait.count()));
  }

  void Accept(std::size_t link) {
    // Takes every waiting connection; the listener is non-blocking, so accept4 fails once none is
    // left and the loop ends.
    for (;;) {
      const int client =
          ::accept4(listeners_[link], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(backends_[link]));
      // A non-blocking connect normally reports EINPROGRESS. Sends before it completes count as
      // blocked and resume on EPOLLOUT; a refused connection shows up as a read error and breaks
      // the pair.
      if (server < 0 || (::connect(server, reinterpret_cast<sockaddr*>(&address),
                                   sizeof address) != 0 &&
                         errno != EINPROGRESS)) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      SetNoDelay(client);
      SetNoDelay(server);
      // The pair is built in place in the list, because its ends and directions point into it and
      // must not move afterwards.
      Pair& pair = pairs_.emplace_back();
      pair.accepted = Clock::now();
      pair.client = End{.pair = &pair, .fd = client};
      pair.server = End{.pair = &pair, .fd = server};
      pair.up.from = pair.down.to = &pair.client;
      pair.up.to = pair.down.from = &pair.server;
      for (End* end : {&pair.client, &pair.server}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = reinterpret_cast<std::uint64_t>(end);
        end->interest = EPOLLIN;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, end->fd, &event);
      }
    }
  }

  // Drains the socket into the queue of the direction that starts at this end. A read error marks
  // the pair broken, which discards whatever is still queued.
  void Read(End& end) {
    Pair& pair = *end.pair;
    if (!end.reading || pair.broken) return;
    Direction& direction = &end == &pair.client ? pair.up : pair.down;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(end.fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        pair.broken = true;
        return;
      }
      const Clock::time_point now = Clock::now();
      Clock::time_point due = now + half_;
      // With a 20 ms round trip half_ is 10 ms and first_ 30 ms: bytes read 1 ms after the accept
      // fall due at 30 ms, not 11, and those read at 25 ms at 35. From 20 ms on, the maximum
      // changes nothing.
      if (&end == &pair.client) due = std::max(due, pair.accepted + first_);
      if (got == 0) {
        end.reading = false;
        // The end of stream queues behind the data and is delayed like it, so the shutdown cannot
        // overtake earlier bytes.
        direction.queue.push_back(Chunk{.due = due, .bytes = {}, .end = true});
        return;
      }
      direction.queue.push_back(
          Chunk{.due = due, .bytes = std::string(buffer, static_cast<std::size_t>(got))});
    }
  }

  // Writes due chunks in order until one is not yet due or the receiver is full. After a partial
  // write, say 40000 of 65536 bytes, the chunk stays in front and the next send starts at offset
  // 40000.
  void Flush(Direction& direction, Clock::time_point now) {
    while (!direction.queue.empty() && !direction.to->blocked &&
           direction.queue.front().due <= now) {
      Chunk& chunk = direction.queue.front();
      if (chunk.end) {
        ::shutdown(direction.to->fd, SHUT_WR);
        direction.delivered_end = true;
        direction.queue.pop_front();
        continue;
      }
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, where SIGPIPE would
      // by default kill the child and with it all links.
      const ssize_t wrote = ::send(direction.to->fd, chunk.bytes.data() + direction.sent,
                                   chunk.bytes.size() - direction.sent, MSG_NOSIGNAL);
      if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        direction.to->blocked = true;
        return;
      }
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        direction.to->pair->broken = true;
        return;
      }
      direction.sent += static_cast<std::size_t>(wrote);
      if (direction.sent == chunk.bytes.size()) {
        direction.sent = 0;
        direction.queue.pop_front();
      }
    }
  }

  void Watch(End& end) {
    // Epoll is level-triggered here: EPOLLIN left on after the end of stream, or EPOLLOUT on a
    // writable socket, would wake the loop without pause.
    const unsigned want = (end.reading ? EPOLLIN : 0u) | (end.blocked ? EPOLLOUT : 0u);
    if (want == end.interest) return;
    end.interest = want;
    epoll_event event{};
    event.events = want;
    event.data.u64 = reinterpret_cast<std::uint64_t>(&end);
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, end.fd, &event);
  }

  const std::vector<int> listeners_;
  const std::vector<int> backends_;
  const int lifeline_;
  const Clock::duration half_;   // one way
  const Clock::duration first_;  // a new connection's first bytes: handshake and one way
  const int epoll_;
  std::list<Pair> pairs_;  // stable addresses: epoll holds pointers to their ends
};

}  // namespace

// The pipe must close before waitpid, as the child exits only on that event and the wait would
// otherwise never return.
DelayLinks::~DelayLinks() {
  if (lifeline_ >= 0) ::close(lifeline_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  for (const Link& link : links_) ::close(link.listener);
}

base::Result<int> DelayLinks::Prepare() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so bind picks a free one and getsockname writes it back into address.
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 512) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return base::Fail(base::ErrorCode::kNetwork, "cannot bind a delay link's port");
  }
  links_.push_back(Link{.listener = fd, .port = ntohs(address.sin_port)});
  return static_cast<int>(links_.size()) - 1;
}

base::Result<void> DelayLinks::Start(const std::vector<int>& backend_ports,
                                     int round_trip_ms) {
  // Backends are matched to links by index, so the counts must agree.
  if (backend_ports.size() != links_.size())
    return base::Fail(base::ErrorCode::kInvalidArgument, "one backend per delay link");
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0)
    return base::Fail(base::ErrorCode::kIo, "cannot make the delay links' pipe");
  pid_ = ::fork();
  if (pid_ < 0) return base::Fail(base::ErrorCode::kIo, "cannot fork the delay links");
  if (pid_ == 0) {
    ::close(lifeline[1]);
    std::vector<int> listeners;
    for (const Link& link : links_) listeners.push_back(link.listener);
    // Another child's lifeline held open here would keep that child alive as long as
    // this one: only what the links need stays open.
    for (int fd = 3; fd < 4096; ++fd) {
      if (fd != lifeline[0] &&
          std::find(listeners.begin(), listeners.end(), fd) == listeners.end())
        ::close(fd);
    }
    // Built only after the loop above, which would otherwise close the relay's new epoll
    // descriptor. Serve never returns, so the child does not run on into the parent's code below.
    Relay(std::move(listeners), backend_ports, lifeline[0], round_trip_ms).Serve();
  }
  ::close(lifeline[0]);
  lifeline_ = lifeline[1];
  return {};
}

}  // namespace bench
