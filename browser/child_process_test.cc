/*
 * Runs real /bin/sh children through ChildProcess and checks what they report back over the
 * socket. Shell builds the launch for a script, Start runs it, and ReadAll collects what the
 * script writes to fd 4, so each script tells from inside what the child was given. The last two
 * tests cover a program that cannot be started and a child that resists SIGTERM, and look at the
 * error and at process state instead.
 */
#include "browser/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/running_as_root.h"

namespace browser {
namespace {

// Everything the child writes to its fd 4 until it closes it, bounded by `wait`.
std::string ReadAll(int socket, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Must come before poll, which takes a negative timeout as "wait forever". A remainder under 1
    // ms truncates to 0 and ends the loop too.
    if (left.count() <= 0) break;
    pollfd ready{socket, POLLIN, 0};
    // A timeout returns the text so far, just as an end of input does; the caller cannot tell them
    // apart.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(socket, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

ChildLaunch Shell(const std::string& script) {
  ChildLaunch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", script};
  launch.env = {"PATH=/usr/bin:/bin", "VELMAR_CHILD_TEST=1"};
  return launch;
}

TEST(ChildProcess, SpeaksOverDescriptorsThreeAndFour) {
  base::Result<ChildProcess> child = ChildProcess::Start(Shell("head -c 5 <&3 >&4"));
  ASSERT_TRUE(child) << child.error().detail;
  ASSERT_EQ(write(child->socket(), "hello", 5), 5);
  EXPECT_EQ(ReadAll(child->socket()), "hello");
}

TEST(ChildProcess, InheritsOnlyItsEnvironmentAndFiveDescriptors) {
  // A descriptor of this process that is not close-on-exec must not reach the child.
  int leaked[2];
  ASSERT_EQ(pipe(leaked), 0);
  base::Result<ChildProcess> child =
      ChildProcess::Start(Shell("env >&4; echo fds >&4; ls /proc/self/fd >&4"));
  // Closed only after Start, since the pipe has to be open at the fork for the test to prove
  // anything.
  close(leaked[0]);
  close(leaked[1]);
  ASSERT_TRUE(child) << child.error().detail;
  const std::string text = ReadAll(child->socket());
  EXPECT_NE(text.find("VELMAR_CHILD_TEST=1"), std::string::npos) << text;
  EXPECT_EQ(text.find("HOME="), std::string::npos) << text;
  // ls itself holds one more descriptor, its listing of the folder.
  const std::size_t marker = text.find("fds\n");
  ASSERT_NE(marker, std::string::npos) << text;
  const std::string fds = text.substr(marker + 4);
  EXPECT_EQ(fds, "0\n1\n2\n3\n4\n5\n") << text;
}

TEST(ChildProcess, RunsAsTheUnprivilegedUserWhenRoot) {
  if (!base::RunningAsRoot()) GTEST_SKIP() << "only root can start a child as another user";
  base::Result<Identity> nobody = UnprivilegedIdentity();
  ASSERT_TRUE(nobody) << nobody.error().detail;
  ChildLaunch launch = Shell("id -u >&4; id -g >&4; id -G >&4");
  launch.run_as = *nobody;
  base::Result<ChildProcess> child = ChildProcess::Start(launch);
  ASSERT_TRUE(child) << child.error().detail;
  // The third line is `id -G`: with the supplementary groups dropped, it prints the gid alone.
  // With both ids 65534 the text is "65534\n" three times.
  const std::string id = std::to_string(nobody->uid) + "\n" + std::to_string(nobody->gid) +
                         "\n" + std::to_string(nobody->gid) + "\n";
  EXPECT_EQ(ReadAll(child->socket()), id);
}

TEST(ChildProcess, AProgramThatCannotStartIsAFailureWithItsCause) {
  ChildLaunch launch = Shell("");
  launch.program = "/nonexistent/chromium";
  base::Result<ChildProcess> child = ChildProcess::Start(launch);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().code, base::ErrorCode::kUnsupported);
  EXPECT_NE(child.error().detail.find("No such file"), std::string::npos) << child.error().detail;
}

// The ignored SIGTERM passes on to the sleep, so only the group's SIGKILL ends either process. Its
// 300 seconds outlast both two-minute loops, so it cannot end by itself and pass the test.
TEST(ChildProcess, TerminateEndsTheWholeGroupEvenWhenStopped) {
  base::Result<ChildProcess> child =
      ChildProcess::Start(Shell("trap '' TERM; sleep 300 & echo $! >&4; wait"));
  ASSERT_TRUE(child) << child.error().detail;
  std::string line;
  // Bounds of minutes, here and below, catch a hang only.
  for (int i = 0; i < 1200 && line.find('\n') == std::string::npos; ++i) {
    // The sleep keeps fd 4 open, so no end of input comes; short slices let the loop stop soon
    // after the pid's line arrives.
    line += ReadAll(child->socket(), std::chrono::milliseconds(100));
  }
  const pid_t grandchild = std::stoi(line);
  // Copied now because Terminate resets the child's own pid to -1.
  const pid_t pid = child->pid();
  kill(pid, SIGSTOP);
  child->Terminate(std::chrono::milliseconds(200));
  EXPECT_TRUE(child->Ended());
  // Signal 0 still succeeds on a zombie, so a failure here shows the shell was reaped.
  EXPECT_NE(kill(pid, 0), 0);
  // The sleep is not our child: it is gone, or a zombie waiting for init.
  for (int i = 0; i < 12000 && kill(grandchild, 0) == 0; ++i) {
    std::string state;
    if (FILE* stat = fopen(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), "r")) {
      char buffer[256] = {};
      if (fgets(buffer, sizeof buffer, stat)) state = buffer;
      fclose(stat);
    }
    // The state letter follows the name in parentheses, as in "123 (sleep) Z 1".
    if (state.find(") Z") != std::string::npos) break;
    usleep(10'000);
  }
  std::string state;
  if (FILE* stat = fopen(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), "r")) {
    char buffer[256] = {};
    if (fgets(buffer, sizeof buffer, stat)) state = buffer;
    fclose(stat);
  }
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

}  // namespace
}  // namespace browser
