// The browser on Windows: Microsoft Edge or Google Chrome (FindWindowsBrowser), given
// its two pipe ends as descriptors 3 and 4, in a job object that ends it with this
// program. Windows has no root to guard against: the browser runs as the user, with its
// profile under the user's local application data, with the environment it inherits.
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/known_folder.h"
#include "base/wide_path.h"
#include "browser/browser_start.h"
#include "browser/windows_child.h"

namespace browser {

using base::ErrorCode;
using base::Fail;

namespace {

class ChildPipe final : public DevtoolsPipe {
 public:
  explicit ChildPipe(std::shared_ptr<WindowsChild> child) : child_(std::move(child)) {}

  base::Result<void> Write(std::string_view bytes) override {
    std::lock_guard lock(write_mutex_);
    if (!child_->Write(bytes)) {
      return Fail(ErrorCode::kNetwork, "writing to the browser failed: its pipe is closed");
    }
    return {};
  }

  base::Result<std::string> ReadMessage() override {
    base::Result<std::string> message = child_->ReadMessage();
    if (!message) {
      return Fail(ErrorCode::kNetwork, "the browser closed its pipe (it ended or crashed)");
    }
    return message;
  }

  // The writing end is not closed under a write on another thread. Such a write waits
  // on a browser that has stopped reading: the browser is ended instead, which ends the
  // write too.
  void CloseWriting() override {
    std::unique_lock lock(write_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      child_->Terminate();
      lock.lock();
    }
    child_->CloseWriting();
  }

  // A read on an anonymous pipe cannot be cancelled from another thread; it returns
  // once every writing end has closed, and ending the job closes the browser's.
  void Interrupt() override { child_->Terminate(); }

 private:
  const std::shared_ptr<WindowsChild> child_;
  std::mutex write_mutex_;
};

class WindowsBrowser final : public BrowserProcess {
 public:
  explicit WindowsBrowser(std::shared_ptr<WindowsChild> child) : child_(std::move(child)) {}
  ~WindowsBrowser() override { child_->Terminate(); }
  int pid() const override { return static_cast<int>(child_->pid()); }
  bool WaitForEnd(std::chrono::milliseconds wait) override { return child_->WaitForEnd(wait); }
  void Terminate() override { child_->Terminate(); }

 private:
  const std::shared_ptr<WindowsChild> child_;
};

std::wstring DefaultWideProfile() {
  const std::wstring local = base::KnownFolderPath(FOLDERID_LocalAppData);
  return local.empty() ? L"" : local + L"\\Velmar\\browser-profile";
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

base::Result<StartedBrowser> StartBrowser(const BrowserOptions& options,
                                          Availability* availability) {
  // A program named by its path is that program; a bare name ("chromium", the default)
  // means the system's own browser.
  std::wstring program;
  if (options.program.find_first_of("\\/") != std::string::npos) {
    program = base::WidePath(options.program);
    if (!IsFile(program)) {
      *availability = Availability::kNotInstalled;
      return Fail(ErrorCode::kUnsupported, "no browser: " + options.program + " is no file");
    }
  } else {
    program = FindWindowsBrowser();
    if (program.empty()) {
      *availability = Availability::kNotInstalled;
      return Fail(ErrorCode::kUnsupported,
                  "no browser: neither Microsoft Edge nor Google Chrome is installed");
    }
  }
  const std::wstring profile = options.profile_folder.empty()
                                   ? DefaultWideProfile()
                                   : base::WidePath(options.profile_folder);
  if (profile.empty()) {
    return Fail(ErrorCode::kIo, "no local application data folder for the browser's profile");
  }
  const std::string narrow_profile = base::NarrowPath(profile);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(profile), error);
  if (!std::filesystem::is_directory(std::filesystem::path(profile), error)) {
    return Fail(ErrorCode::kIo, "cannot make the browser's profile folder " + narrow_profile);
  }
  WindowsChildLaunch launch{.program = program, .working_folder = profile,
                            .show_window = options.visible};
  // The switches are ASCII or the caller's UTF-8; the profile goes in as the wide path
  // itself.
  const std::string profile_switch = "--user-data-dir=" + narrow_profile;
  for (const std::string& arg : BrowserArguments(options, narrow_profile)) {
    launch.args.push_back(arg == profile_switch ? L"--user-data-dir=" + profile
                                                : base::WidePath(arg));
  }
  base::Result<WindowsChild> child = WindowsChild::Start(launch);
  if (!child) return std::unexpected(child.error());
  auto shared = std::make_shared<WindowsChild>(std::move(*child));
  StartedBrowser started;
  started.pipe = std::make_unique<ChildPipe>(shared);
  started.process = std::make_unique<WindowsBrowser>(shared);
  started.program = base::NarrowPath(program);
  started.profile = narrow_profile;
  return started;
}

std::string FindBrowser() { return base::NarrowPath(FindWindowsBrowser()); }

std::string BrowserFoundLine() {
  const std::string found = FindBrowser();
  return found.empty() ? "browser: none found (without Microsoft Edge or Google Chrome, "
                         "today's product pages give their main pictures only)"
                       : "browser: " + found;
}

std::string DefaultProfileFolder() { return base::NarrowPath(DefaultWideProfile()); }

}  // namespace browser
