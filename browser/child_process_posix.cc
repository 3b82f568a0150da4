#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "base/system_error.h"
#include "browser/child_process.h"

namespace browser {
namespace {

using base::ErrorCode;
using base::Fail;

// The child reports why it could not start the program through this pipe: a stage
// number and errno. Exec closes the pipe (O_CLOEXEC), so EOF without data is success.
enum Stage : int { kStageFds = 1, kStageIds, kStageFolder, kStageExec };

[[noreturn]] void ChildFailed(int report_fd, int stage) {
  const int message[2] = {stage, errno};
  // Nothing can be done about a failed report; the parent then sees a plain exit.
  [[maybe_unused]] ssize_t written = ::write(report_fd, message, sizeof message);
  _exit(127);
}

// Runs between fork and exec: only async-signal-safe calls, nothing allocated.
[[noreturn]] void RunChild(int child_socket, int report_fd, const char* program,
                           char* const* argv, char* const* envp, const char* folder,
                           const Identity* run_as) {
  // Its own group, so that a terminal's Ctrl-C reaches this program alone and the
  // browser ends in order with the run, and so that Terminate reaches its helpers.
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    ::signal(signal_number, SIG_DFL);
  }
  // Lift both descriptors clear of 0..4 first, so that no dup2 below overwrites them.
  const int socket_high = fcntl(child_socket, F_DUPFD, 10);
  const int report_high = fcntl(report_fd, F_DUPFD_CLOEXEC, 10);
  if (socket_high < 0 || report_high < 0) ChildFailed(report_fd, kStageFds);
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0) ChildFailed(report_high, kStageFds);
  if (dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0 ||
      dup2(socket_high, 3) < 0 || dup2(socket_high, 4) < 0) {
    ChildFailed(report_high, kStageFds);
  }
  // Nothing else of this program's reaches the browser: not its files, not its sockets.
  if (dup2(report_high, 5) < 0 || fcntl(5, F_SETFD, FD_CLOEXEC) != 0) {
    ChildFailed(report_high, kStageFds);
  }
  const int report_kept = 5;
  if (close_range(6, ~0U, 0) != 0) {
    for (int fd = 6; fd < 65536; ++fd) ::close(fd);
  }
  if (run_as != nullptr) {
    if (setgroups(0, nullptr) != 0 || setgid(run_as->gid) != 0 ||
        setuid(run_as->uid) != 0) {
      ChildFailed(report_kept, kStageIds);
    }
    // Confirm the drop cannot be undone.
    if (setuid(0) == 0) {
      errno = EPERM;
      ChildFailed(report_kept, kStageIds);
    }
  }
  if (chdir(folder) != 0) ChildFailed(report_kept, kStageFolder);
  execve(program, argv, envp);
  ChildFailed(report_kept, kStageExec);
}

std::string StageText(int stage) {
  switch (stage) {
    case kStageFds: return "setting up its descriptors";
    case kStageIds: return "taking the user's ids";
    case kStageFolder: return "entering its working folder";
    default: return "starting the program";
  }
}

}  // namespace

base::Result<ChildProcess> ChildProcess::Start(const ChildLaunch& launch) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    return std::unexpected(base::SystemError("socketpair", errno));
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    ::close(sockets[0]);
    ::close(sockets[1]);
    return std::unexpected(base::SystemError("pipe", errno));
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(launch.program.c_str()));
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : launch.env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const Identity* run_as = launch.run_as ? &*launch.run_as : nullptr;

  const pid_t pid = fork();
  if (pid == 0) {
    RunChild(sockets[1], report[1], launch.program.c_str(), argv.data(), envp.data(),
             launch.working_folder.c_str(), run_as);
  }
  ::close(sockets[1]);
  ::close(report[1]);
  if (pid < 0) {
    const int error = errno;
    ::close(sockets[0]);
    ::close(report[0]);
    return std::unexpected(base::SystemError("fork", error));
  }
  // The same group is also set from here, so that a Terminate right away reaches it.
  setpgid(pid, pid);
  int message[2] = {0, 0};
  ssize_t got;
  do {
    got = ::read(report[0], message, sizeof message);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  ChildProcess child(pid, sockets[0]);
  if (got == static_cast<ssize_t>(sizeof message)) {
    child.Terminate(std::chrono::milliseconds(0));
    return std::unexpected(base::SystemError(
        launch.program + ": failed " + StageText(message[0]), message[1],
        ErrorCode::kUnsupported));
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      socket_(std::exchange(other.socket_, -1)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Terminate();
    if (socket_ >= 0) ::close(socket_);
    pid_ = std::exchange(other.pid_, -1);
    socket_ = std::exchange(other.socket_, -1);
    reaped_ = std::exchange(other.reaped_, true);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  Terminate();
  if (socket_ >= 0) ::close(socket_);
}

int ChildProcess::ReleaseSocket() { return std::exchange(socket_, -1); }

bool ChildProcess::Ended() {
  if (pid_ < 0 || reaped_) return true;
  int status = 0;
  const pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == pid_ || (got < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void ChildProcess::Terminate(std::chrono::milliseconds grace) {
  if (pid_ < 0) return;
  if (!Ended()) {
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // a stopped child would never act on SIGTERM
    if (!WaitForEnd(grace)) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      WaitForEnd(std::chrono::milliseconds(10'000));
    }
  }
  // Helpers that outlived the browser in its group end with it.
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
}

base::Result<Identity> UnprivilegedIdentity() {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r("nobody", &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return Fail(ErrorCode::kUnsupported, "the system has no user \"nobody\"");
  }
  if (found->pw_uid == 0 || found->pw_gid == 0) {
    return Fail(ErrorCode::kUnsupported, "the user \"nobody\" has root's ids");
  }
  return Identity{found->pw_uid, found->pw_gid, found->pw_name};
}

void RemoveFolder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace browser
