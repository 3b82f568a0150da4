/*
 * Opens, reads and writes loopback TCP sockets through the POSIX calls. ListenOnLoopback and
 * FreeLoopbackPort both start from BoundSocket, where the kernel picks the port; the first keeps
 * the descriptor, the second closes it and returns the number alone. No state is kept between
 * calls, so a caller owns each descriptor it gets and ends it with Close.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "net/test_socket.h"

namespace net::test_socket {
namespace {

// Binds a new socket to 127.0.0.1 at a free port; kNoSocket on failure.
Socket BoundSocket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0, which asks bind for a free one; getsockname then writes the
  // chosen port back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

Socket ListenOnLoopback(int* port) {
  const Socket fd = BoundSocket(port);
  if (fd == kNoSocket) return kNoSocket;
  if (::listen(static_cast<int>(fd), 64) != 0) {
    ::close(static_cast<int>(fd));
    return kNoSocket;
  }
  return fd;
}

Socket Accept(Socket listener) {
  while (true) {
    const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // ECONNABORTED means that one client gave up before it was accepted; the listener still works.
    if (errno != EINTR && errno != ECONNABORTED) return kNoSocket;
  }
}

bool WaitReadable(Socket socket, int ms) {
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  // A timeout gives 0 and a failed or interrupted poll -1, so both come back as false.
  return ::poll(&p, 1, ms) > 0;
}

long Receive(Socket socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(static_cast<int>(socket), buffer, size, 0));
}

long Send(Socket socket, const char* bytes, std::size_t size) {
  while (true) {
    const ssize_t sent = ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
    if (sent >= 0 || errno != EINTR) return static_cast<long>(sent);
  }
}

void ShutdownBoth(Socket socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }
void ShutdownSending(Socket socket) { ::shutdown(static_cast<int>(socket), SHUT_WR); }
void Close(Socket socket) { ::close(static_cast<int>(socket)); }

int FreeLoopbackPort() {
  int port = 0;
  const Socket fd = BoundSocket(&port);
  if (fd == kNoSocket) return 0;
  ::close(static_cast<int>(fd));
  return port;
}

}  // namespace net::test_socket
