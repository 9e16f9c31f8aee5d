#pragma once
// For the updater's tests: throw-away folders, keys and signatures made by the minisign tool,
// and an HTTPS server on 127.0.0.1 that the test starts and that stops by itself.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace vorameline::updates::test_support {

namespace fs = std::filesystem;

using TempDir = vorameline::testing::TempDir;

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view content);

// Runs a program directly (no shell), its standard streams on /dev/null; its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

struct MinisignKeys {
  fs::path public_key_file, secret_key_file;
  // The key file as one Base64 text, as the build setting holds it.
  std::string public_key_setting() const;
};
// A fresh key pair, without a password, made by the tool in `dir`.
MinisignKeys make_minisign_keys(const fs::path& dir, std::string_view name);
// The signature file the tool makes for `file` ("ED" form, or the legacy "Ed" form).
std::string minisign_sign(const MinisignKeys& keys, const fs::path& file, std::string_view trusted_comment,
                          bool legacy = false);

struct Response {
  int status = 200;
  std::string body;
  bool chunked = false;          // no Content-Length: the body's size is not announced
  std::size_t piece_size = 4096;  // the body is written in pieces of this size
  bool hold = false;             // after the head and one piece, wait until the server stops
};

struct ReceivedRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves fixed answers over TLS with a certificate made for 127.0.0.1, which it makes the
// HTTP client trust. One connection at a time; at most 64 connections and 2 minutes, then it
// stops accepting; it stops on destruction.
class LoopbackHttpsServer {
 public:
  explicit LoopbackHttpsServer(const fs::path& work_dir);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  void serve(const std::string& path, Response response);
  std::string url(std::string_view path) const;
  std::vector<ReceivedRequest> requests() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorameline::updates::test_support
