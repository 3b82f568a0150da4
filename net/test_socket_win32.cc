// <winsock2.h> before <windows.h>, which would otherwise bring the old winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "net/test_socket.h"

namespace net::test_socket {
namespace {

// Winsock works only after WSAStartup; once per process is enough, and curl's own
// start-up counts separately.
void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

SOCKET Native(Socket socket) { return static_cast<SOCKET>(socket); }

Socket BoundSocket(int* port) {
  StartWinsock();
  // WSA_FLAG_NO_HANDLE_INHERIT: not inherited by programs a test starts, as
  // SOCK_CLOEXEC on Linux.
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return static_cast<Socket>(s);
}

}  // namespace

Socket ListenOnLoopback(int* port) {
  const Socket s = BoundSocket(port);
  if (s == kNoSocket) return kNoSocket;
  if (listen(Native(s), 64) != 0) {
    closesocket(Native(s));
    return kNoSocket;
  }
  return s;
}

Socket Accept(Socket listener) {
  while (true) {
    const SOCKET s = accept(Native(listener), nullptr, nullptr);
    if (s != INVALID_SOCKET) return static_cast<Socket>(s);
    const int error = WSAGetLastError();
    if (error != WSAEINTR && error != WSAECONNRESET) return kNoSocket;
  }
}

bool WaitReadable(Socket socket, int ms) {
  WSAPOLLFD p{Native(socket), POLLRDNORM, 0};
  return WSAPoll(&p, 1, ms) > 0;
}

long Receive(Socket socket, char* buffer, std::size_t size) {
  return recv(Native(socket), buffer, static_cast<int>(size), 0);
}

// Windows raises no signal for a peer that went away; send fails instead.
long Send(Socket socket, const char* bytes, std::size_t size) {
  return send(Native(socket), bytes, static_cast<int>(size), 0);
}

void ShutdownBoth(Socket socket) { shutdown(Native(socket), SD_BOTH); }
void ShutdownSending(Socket socket) { shutdown(Native(socket), SD_SEND); }
void Close(Socket socket) { closesocket(Native(socket)); }

int FreeLoopbackPort() {
  int port = 0;
  const Socket s = BoundSocket(&port);
  if (s == kNoSocket) return 0;
  closesocket(Native(s));
  return port;
}

}  // namespace net::test_socket
