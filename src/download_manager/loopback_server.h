#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests: each connection gets the response the
// script returns for its request path, written as told (delays, pieces, an early close), then
// the connection closes. Stops and joins when destroyed.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/loopback_socket.h"

namespace vorameline::download_manager::testing {

struct ScriptedResponse {
  int status = 200;
  std::vector<std::string> headers;   // "Name: value"
  std::string body;
  bool announce_length = true;        // Content-Length, else the body ends with the connection
  std::size_t close_after = SIZE_MAX;  // bytes of body sent before the connection drops
  std::chrono::milliseconds delay_before_head{0};
  std::chrono::milliseconds delay_between_pieces{0};
  std::size_t piece_size = 64 * 1024;
};

// A body of `size` bytes in a fixed pattern, every byte value present.
std::string patterned_body(std::size_t size);

class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<ScriptedResponse(const std::string& path)> script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_.load(); }

 private:
  void serve();
  std::function<ScriptedResponse(const std::string&)> script_;
  vorameline::testing::Socket listener_ = vorameline::testing::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace vorameline::download_manager::testing
