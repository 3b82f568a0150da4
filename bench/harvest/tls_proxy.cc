/*
 * Puts an nghttpx process with TLS in front of a loopback port. Prepare must come first: it
 * settles the folder, key, certificate path and port that Start hands to nghttpx, so Base is
 * already valid before the process runs. Start then spawns it and polls until it takes
 * connections. The destructor goes by pid_ and folder_ to see what there is to undo, so it also
 * cleans up after a failed Prepare or Start.
 */
#include "bench/harvest/tls_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {
namespace {

using base::ErrorCode;

// A port the kernel hands out as free; nghttpx binds it a moment later.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding with port 0 makes the kernel choose one, and getsockname reads it back. Any failure
  // leaves 0.
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address),
                                              sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return connected;
}

}  // namespace

TlsProxy::~TlsProxy() {
  // The guard matters: kill with pid -1 would signal every process this user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

base::Result<void> TlsProxy::Prepare() {
  std::string folder =
      (std::filesystem::temp_directory_path() / "tls_proxy_XXXXXX").string();
  // mkdtemp replaces the X's in place, and folder_ is set only afterwards, so the destructor never
  // removes a folder that was not made.
  if (::mkdtemp(folder.data()) == nullptr)
    return base::Fail(ErrorCode::kIo, "cannot make a folder for the proxy's certificate");
  folder_ = folder;
  certificate_ = folder_ + "/proxy.pem";
  key_ = folder_ + "/proxy.key";
  // The key is left unencrypted so that nghttpx can load it without a passphrase. The address is
  // also a subjectAltName because clients check an IP host against that field.
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key_ + "' -out '" + certificate_ + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return base::Fail(ErrorCode::kIo, "openssl could not make the proxy's certificate");
  port_ = FreePort();
  if (port_ == 0) return base::Fail(ErrorCode::kNetwork, "no free port for the proxy");
  return {};
}

base::Result<void> TlsProxy::Start(int backend_port, Protocol protocol) {
  const std::vector<std::string> words = {
      "nghttpx",
      "--frontend=127.0.0.1," + std::to_string(port_),
      "--backend=127.0.0.1," + std::to_string(backend_port),
      "--workers=4",
      "--conf=/dev/null",
      "--no-ocsp",
      "--no-via",
      "--log-level=ERROR",
      "--errorlog-file=/dev/null",
      "--backend-connections-per-frontend=0",
      protocol == Protocol::kHttp2 ? "--npn-list=h2" : "--npn-list=http/1.1",
      key_,
      certificate_};
  std::vector<char*> argv;
  // These pointers reach into the strings of words, which must stay unchanged until the spawn
  // returns.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  if (::posix_spawnp(&pid_, "nghttpx", nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return base::Fail(ErrorCode::kUnsupported,
                      "cannot start nghttpx (bash scripts/install-deps brings it)");
  }
  // 500 tries with 10 ms sleeps give nghttpx about 5 seconds to start listening.
  for (int waited = 0; waited < 500; ++waited) {
    if (Accepts(port_)) return {};
    int status = 0;
    // A pid returned here means the process has ended and been reaped; pid_ is cleared so the
    // destructor does not signal a number the system may reuse.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return base::Fail(ErrorCode::kNetwork, "nghttpx ended at start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return base::Fail(ErrorCode::kNetwork, "nghttpx does not accept connections");
}

std::string TlsProxy::Base() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

}  // namespace bench
