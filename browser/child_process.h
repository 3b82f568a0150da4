// browser/child_process.h: a helper program started as a child process that this program
// speaks to over one socket, seen by the child as file descriptors 3 (what it reads) and
// 4 (what it writes). Only what the browser needs: its own process group, a chosen
// environment, optionally another user, and nothing else inherited.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/private_folder.h"
#include "base/result.h"
#include "browser/devtools_pipe.h"

namespace browser {

// A user the child runs as instead of this process's own.
using Identity = base::Account;

struct ChildLaunch {
  std::string program;  // an absolute path
  std::vector<std::string> args;  // argv[1..]
  std::vector<std::string> env;   // "NAME=value", the child's whole environment
  std::string working_folder = "/";
  // Set: the child drops this process's groups and takes this user's ids before it
  // starts the program. Only a process running as root can do so.
  std::optional<Identity> run_as;
};

// The running child. Owns its socket and its process group; the destructor ends the
// group (Terminate) and reaps the child. One thread at a time.
class ChildProcess {
 public:
  // Fails with kUnsupported when the program cannot be started (the cause in the
  // detail: not executable, the ids could not be taken), kIo when the socket or the
  // process cannot be made.
  static base::Result<ChildProcess> Start(const ChildLaunch& launch);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // This side of the socket, for reading and writing. Owned by the ChildProcess until
  // ReleaseSocket hands it over.
  int socket() const { return socket_; }
  int ReleaseSocket();

  // True when the child has ended (it is then reaped). Never waits.
  bool Ended();
  // Waits up to `wait` for the child to end by itself; true when it has.
  bool WaitForEnd(std::chrono::milliseconds wait);
  // SIGTERM to the whole group, up to `grace` for the child to end, then SIGKILL to the
  // group, and reaps the child. Idempotent.
  void Terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  ChildProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  pid_t pid_ = -1;
  int socket_ = -1;
  bool reaped_ = false;
};

// The unprivileged account ("nobody") a browser started by root runs as; fails with
// kUnsupported when the system has none.
base::Result<Identity> UnprivilegedIdentity();

// The DevTools pipe over a socket from ReleaseSocket, which it owns from then on.
std::unique_ptr<DevtoolsPipe> MakeSocketPipe(int socket);

// Removes a folder and everything in it; errors are ignored.
void RemoveFolder(const std::string& path);

}  // namespace browser
