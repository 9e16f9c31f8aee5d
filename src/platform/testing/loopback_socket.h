#pragma once
// For the tests' local servers: a TCP listener on 127.0.0.1 and its connections, over the
// sockets of Linux or Winsock, whose differences stop here.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <mutex>

namespace vorameline::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline const Socket kNoSocket = -1;
#endif

// Listens on 127.0.0.1 at a port the system picks, which it writes to `port`; kNoSocket on failure.
inline Socket listen_loopback(int& port, int backlog) {
#ifdef _WIN32
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
#else
  Socket listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  if (listener == kNoSocket) return kNoSocket;
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return kNoSocket;
  port = ntohs(address.sin_port);
  return listener;
}

// True when a connection (or data) waits within `milliseconds`.
inline bool wait_readable(Socket socket, int milliseconds) {
#ifdef _WIN32
  WSAPOLLFD waiting{socket, POLLRDNORM, 0};
  return WSAPoll(&waiting, 1, milliseconds) > 0;
#else
  pollfd waiting{socket, POLLIN, 0};
  return ::poll(&waiting, 1, milliseconds) > 0;
#endif
}

inline Socket accept_connection(Socket listener) {
#ifdef _WIN32
  return ::accept(listener, nullptr, nullptr);
#else
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

// Bytes received, 0 when the peer has closed, negative on failure.
inline long receive_some(Socket socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(socket, buffer, static_cast<int>(size), 0));
}

// A peer that hangs up ends the sending, never the test process.
inline bool send_all(Socket socket, const char* data, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    long n = ::send(socket, data, static_cast<int>(size), 0);
#else
    long n = ::send(socket, data, size, MSG_NOSIGNAL);
#endif
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sending and receiving give up after `seconds` without progress.
inline void limit_waits(Socket socket, int seconds) {
#ifdef _WIN32
  DWORD limit = static_cast<DWORD>(seconds) * 1000;
#else
  timeval limit{seconds, 0};
#endif
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

// Wakes whatever waits on the socket.
inline void shutdown_socket(Socket socket) {
#ifdef _WIN32
  ::shutdown(socket, SD_BOTH);
#else
  ::shutdown(socket, SHUT_RDWR);
#endif
}

inline void close_socket(Socket socket) {
#ifdef _WIN32
  ::closesocket(socket);
#else
  ::close(socket);
#endif
}

}  // namespace vorameline::testing
