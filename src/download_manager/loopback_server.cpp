/*
 * Implements the scripted loopback server. The constructor listens on a loopback port and starts
 * one thread that handles connections one at a time until the destructor sets stopping_ and shuts
 * the listener down. For each connection it reads up to the end of the request head, takes the
 * path from the request line, asks the script for a response, writes the status line, headers and
 * body as scripted, then closes. patterned_body supplies deterministic bodies for the tests.
 */
#include "download_manager/loopback_server.h"

#include <algorithm>

#include "platform/testing/loopback_socket.h"

namespace vorameline::download_manager::testing {

namespace sockets = vorameline::testing;

namespace {
// Statuses without an entry get the placeholder phrase "Status"; only the number comes from the
// script.
std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}
}  // namespace

// 7 is odd and so coprime with 256, which makes every 256 consecutive bytes hold each value once.
// Byte 0 is 3, byte 1 is 10, and byte 37 is 262 mod 256 = 6.
std::string patterned_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 + 3);
  return body;
}

// listen_loopback receives port_, the only place the port is set; the serving thread starts after
// the listener exists.
LoopbackServer::LoopbackServer(std::function<ScriptedResponse(const std::string&)> script) : script_(std::move(script)) {
  listener_ = sockets::listen_loopback(port_, 16);
  thread_ = std::thread([this] { serve(); });
}

// stopping_ is set before the shutdown, so the serving loop sees it when its wait returns. The
// listener is closed only after join, once no thread still uses it.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  sockets::shutdown_socket(listener_);
  thread_.join();
  sockets::close_socket(listener_);
}

void LoopbackServer::serve() {
  while (!stopping_) {
    // A 100 ms wait bounds how long the loop runs before it rechecks stopping_.
    if (!sockets::wait_readable(listener_, 100)) continue;
    sockets::Socket client = sockets::accept_connection(listener_);
    if (client == sockets::kNoSocket) continue;
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the head. A closed or failed receive ends the loop
    // early, and whatever arrived is still served.
    while (request.find("\r\n\r\n") == std::string::npos) {
      long n = sockets::receive_some(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    ++requests_;
    auto path_start = request.find(' ') + 1;
    std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    ScriptedResponse response = script_(path);

    std::this_thread::sleep_for(response.delay_before_head);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& header : response.headers) head += header + "\r\n";
    if (response.announce_length) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The head is not sent once stopping has begun, and a failed send skips the body.
    bool open = !stopping_ && sockets::send_all(client, head.data(), head.size());
    std::size_t sent = 0;
    while (open && sent < response.body.size() && sent < response.close_after && !stopping_) {
      // Each piece is capped by piece_size, the body left and the close_after budget. A 100-byte
      // body with close_after 60 goes out as one 60-byte piece, after which the loop ends and the
      // socket closes.
      std::size_t piece = std::min({response.piece_size, response.body.size() - sent, response.close_after - sent});
      open = sockets::send_all(client, response.body.data() + sent, piece);
      sent += piece;
      // No delay follows the last piece.
      if (sent < response.body.size()) std::this_thread::sleep_for(response.delay_between_pieces);
    }
    sockets::close_socket(client);
  }
}

}  // namespace vorameline::download_manager::testing
