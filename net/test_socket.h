// net/test_socket.h: the few socket calls of net's loopback test servers, so that the
// tests run on Linux and on Windows alike. A socket is a descriptor on Linux and a
// SOCKET handle on Windows; both fit a std::intptr_t, and kNoSocket is neither.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net::test_socket {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A socket listening on 127.0.0.1 at a free port, which *port receives; kNoSocket on
// failure.
Socket ListenOnLoopback(int* port);
// The next connection; kNoSocket once the listener is shut down or closed. Retries
// interrupted calls.
Socket Accept(Socket listener);
// True when the socket has bytes (or an end) to read within `ms` milliseconds.
bool WaitReadable(Socket socket, int ms);
// Bytes read into `buffer`, 0 at the end, negative on an error.
long Receive(Socket socket, char* buffer, std::size_t size);
// Bytes sent, negative on an error (a peer that went away; no signal is raised).
// Retries interrupted calls.
long Send(Socket socket, const char* bytes, std::size_t size);
void ShutdownBoth(Socket socket);
void ShutdownSending(Socket socket);
void Close(Socket socket);
// A port on 127.0.0.1 that was free a moment ago and has no listener; 0 on failure.
int FreeLoopbackPort();

}  // namespace net::test_socket
