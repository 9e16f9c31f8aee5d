#include "updates/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/http_client.h"

extern char** environ;

namespace vorameline::updates::test_support {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Runs argv[0] found through PATH, with all three standard streams on /dev/null. It returns the
// exit code, or -1 if spawning failed, waiting failed, or the child was ended by a signal.
int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  // waitpid is retried when a signal interrupts it, so an EINTR is not mistaken for a failure.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MinisignKeys::public_key_setting() const {
  std::string file = read_file(public_key_file);
  // The whole .pub file, comment line included, is encoded as a single Base64 text.
  std::string out(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

MinisignKeys make_minisign_keys(const fs::path& dir, std::string_view name) {
  MinisignKeys keys{dir / (std::string(name) + ".pub"), dir / (std::string(name) + ".key")};
  // The tool writes both key files at these paths; a non-zero status is turned into an exception.
  int status = run_program({"minisign", "-G", "-W", "-p", keys.public_key_file.string(), "-s",
                            keys.secret_key_file.string()});
  if (status != 0) throw std::runtime_error("minisign -G failed (is the minisign package installed?)");
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const fs::path& file, std::string_view trusted_comment,
                          bool legacy) {
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S", "-s", keys.secret_key_file.string(), "-m", file.string(),
                                "-x", signature.string(), "-t", std::string(trusted_comment)};
  if (legacy) argv.push_back("-l");
  if (run_program(argv) != 0) throw std::runtime_error("minisign -S failed");
  return read_file(signature);
}

namespace {
// These limits bound one server's life: at most 64 connections, and no accepting after 2 minutes.
constexpr int kMaxConnections = 64;
constexpr auto kLifetime = std::chrono::minutes(2);

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};
}  // namespace

struct LoopbackHttpsServer::Impl {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
  Descriptor listener;
  int port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::condition_variable stopped;
  std::map<std::string, Response> routes;
  std::vector<ReceivedRequest> received;
  std::thread thread;

  explicit Impl(int fd) : listener(fd) {}

  void loop() {
    const auto deadline = std::chrono::steady_clock::now() + kLifetime;
    // The 50 ms poll timeout lets the loop notice stopping and the deadline soon after they
    // change, even when no connection arrives.
    for (int served = 0; served < kMaxConnections && !stopping && std::chrono::steady_clock::now() < deadline;) {
      pollfd waiting{listener.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      // connection closes its descriptor at the end of each iteration, after handle returns.
      Descriptor connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.get() < 0) continue;
      ++served;
      handle(connection.get());
    }
  }

  bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
      int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void handle(int fd) {
    // The 10-second send and receive timeouts keep a silent client from blocking the loop forever.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) <= 0) return;
    std::string request;
    char buffer[4096];
    // Reading stops at the blank line ending the headers, or past 64 KiB; any request body is
    // never read.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      int n = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::istringstream lines(request);
    std::string line, method, path;
    std::getline(lines, line);
    // Only the method and path are taken from the request line; the path alone selects the route.
    std::istringstream(line) >> method >> path;
    ReceivedRequest seen{path, {}};
    // Header lines arrive with a trailing '\r' once '\n' is cut, so a bare "\r" marks the end of
    // the headers.
    while (std::getline(lines, line) && line != "\r") {
      if (line.ends_with('\r')) line.pop_back();
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      auto value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      seen.headers.emplace_back(line.substr(0, colon), value);
    }
    // Unknown paths get a 404. Every request is recorded, whether or not a route matched.
    Response response{404, "not found"};
    {
      std::lock_guard lock(mutex);
      received.push_back(seen);
      if (auto it = routes.find(path); it != routes.end()) response = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\nConnection: close\r\n";
    head += response.chunked ? "Transfer-Encoding: chunked\r\n"
                             : "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "\r\n";
    if (!write_all(ssl.get(), head)) return;
    std::string_view body = response.body;
    // A piece size of 0 is raised to 1, so the loop always advances. Each piece becomes one chunk
    // when chunked, for example 300 bytes → "12c\r\n…\r\n".
    const std::size_t piece = std::max<std::size_t>(response.piece_size, 1);
    for (std::size_t offset = 0; offset < body.size(); offset += piece) {
      auto part = body.substr(offset, piece);
      std::string framed(part);
      if (response.chunked) {
        std::ostringstream size;
        size << std::hex << part.size();
        framed = size.str() + "\r\n" + framed + "\r\n";
      }
      if (!write_all(ssl.get(), framed)) return;
      // A held response sends only its first piece and then waits until the server stops. If
      // stopping is already set, the predicate ends the wait at once.
      if (response.hold) {
        std::unique_lock lock(mutex);
        stopped.wait(lock, [this] { return stopping.load(); });
        return;
      }
    }
    if (response.chunked && !write_all(ssl.get(), "0\r\n\r\n")) return;
    SSL_shutdown(ssl.get());
  }
};

LoopbackHttpsServer::LoopbackHttpsServer(const fs::path& work_dir) {
  // A peer that hangs up must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  const fs::path cert = work_dir / "server-cert.pem", key = work_dir / "server-key.pem";
  int made = run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (made != 0) throw std::runtime_error("openssl req failed");

  Descriptor socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at zero, so bind picks a free port, and getsockname then reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_fd.get() < 0 || ::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_fd.get(), 8) != 0 ||
      ::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("loopback listener failed");

  // Impl gets a dup of the socket, so it owns its own descriptor while socket_fd closes its copy
  // when the constructor returns.
  impl_ = std::make_unique<Impl>(::dup(socket_fd.get()));
  impl_->port = ntohs(address.sin_port);
  impl_->ctx.reset(SSL_CTX_new(TLS_server_method()));
  if (!impl_->ctx || SSL_CTX_use_certificate_file(impl_->ctx.get(), cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(impl_->ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("TLS context failed");
  platform::set_extra_trusted_certificates(cert.string());
  // The thread gets a raw pointer; this is sound because the destructor joins the thread before
  // impl_ is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  {
    std::lock_guard lock(impl_->mutex);
    // stopping is set under the mutex, so a handler about to wait on stopped cannot miss the
    // wake-up that follows.
    impl_->stopping = true;
  }
  impl_->stopped.notify_all();
  impl_->thread.join();
  platform::set_extra_trusted_certificates("");
}

void LoopbackHttpsServer::serve(const std::string& path, Response response) {
  std::lock_guard lock(impl_->mutex);
  // Setting a path again replaces its earlier response; connections that already looked up their
  // route keep the copy they took.
  impl_->routes.insert_or_assign(path, std::move(response));
}

std::string LoopbackHttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

std::vector<ReceivedRequest> LoopbackHttpsServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

}  // namespace vorameline::updates::test_support
