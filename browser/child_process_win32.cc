// <windows.h> first: the shell's header builds on its types.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <cstring>
#include <utility>

#include "base/known_folder.h"
#include "base/windows_error.h"
#include "browser/windows_child.h"

namespace browser {
namespace {

using base::ErrorCode;
using base::Fail;

void CloseIfOpen(void*& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// The C runtime hands a child its file descriptors in STARTUPINFO's lpReserved2: a
// count, then one flag byte per descriptor, then one handle per descriptor, packed
// without padding. The child's runtime opens each descriptor whose flags say so over
// the handle; the first three, left closed here, come from the standard handles.
constexpr unsigned char kOpen = 0x01;  // FOPEN
constexpr unsigned char kPipe = 0x08;  // FPIPE
std::vector<unsigned char> DescriptorBlock(HANDLE fd3, HANDLE fd4) {
  constexpr int kCount = 5;
  const unsigned char flags[kCount] = {0, 0, 0, kOpen | kPipe, kOpen | kPipe};
  const HANDLE handles[kCount] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                  INVALID_HANDLE_VALUE, fd3, fd4};
  std::vector<unsigned char> block(sizeof(int) + sizeof flags + sizeof handles);
  std::memcpy(block.data(), &kCount, sizeof(int));
  std::memcpy(block.data() + sizeof(int), flags, sizeof flags);
  std::memcpy(block.data() + sizeof(int) + sizeof flags, handles, sizeof handles);
  return block;
}

// The C runtime's rule: backslashes count only before a quote, where each is doubled
// and the quote escaped; an argument with a space, a tab or a quote (or an empty one)
// is quoted.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The default value of App Paths\<exe>: the program's full path, sometimes quoted.
std::wstring AppPath(HKEY root, const wchar_t* exe) {
  const std::wstring key =
      std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  std::wstring path = value;
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') {
    path = path.substr(1, path.size() - 2);
  }
  return path;
}

}  // namespace

std::wstring WindowsCommandLine(const std::wstring& program,
                                const std::vector<std::wstring>& args) {
  std::wstring line;
  AppendQuoted(line, program);
  for (const std::wstring& arg : args) {
    line += L' ';
    AppendQuoted(line, arg);
  }
  return line;
}

std::wstring FindWindowsBrowser() {
  struct Browser {
    const wchar_t* below_folder;  // below Program Files and the user's local data
    const wchar_t* exe;
  };
  // Edge first: every Windows 10 and 11 has it.
  for (const Browser& browser : {Browser{L"Microsoft\\Edge\\Application\\", L"msedge.exe"},
                                 Browser{L"Google\\Chrome\\Application\\", L"chrome.exe"}}) {
    for (const KNOWNFOLDERID& id :
         {FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64, FOLDERID_LocalAppData}) {
      const std::wstring folder = base::KnownFolderPath(id);
      if (folder.empty()) continue;
      const std::wstring path = folder + L"\\" + browser.below_folder + browser.exe;
      if (IsFile(path)) return path;
    }
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const std::wstring path = AppPath(root, browser.exe);
      if (!path.empty() && IsFile(path)) return path;
    }
  }
  return std::wstring();
}

base::Result<WindowsChild> WindowsChild::Start(const WindowsChildLaunch& launch) {
  WindowsChild child;
  // The child's ends are inheritable; ours are not.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE child_reads = nullptr;
  HANDLE child_writes = nullptr;
  if (!CreatePipe(&child_reads, &child.to_child_, &inherit, 0)) {
    return std::unexpected(base::WindowsError("cannot make the browser's pipe", GetLastError()));
  }
  if (!CreatePipe(&child.from_child_, &child_writes, &inherit, 0)) {
    const DWORD code = GetLastError();
    CloseHandle(child_reads);
    return std::unexpected(base::WindowsError("cannot make the browser's pipe", code));
  }
  SetHandleInformation(child.to_child_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child.from_child_, HANDLE_FLAG_INHERIT, 0);
  struct ChildEnds {
    HANDLE reads, writes;
    ~ChildEnds() {
      CloseHandle(reads);
      CloseHandle(writes);
    }
  } ends{child_reads, child_writes};

  // The job ends the child with this process too: when its last handle closes, which
  // Windows does for a process that ends in any way.
  child.job_ = CreateJobObjectW(nullptr, nullptr);
  if (child.job_ == nullptr) {
    return std::unexpected(base::WindowsError("cannot make the browser's job", GetLastError()));
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(child.job_, JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return std::unexpected(base::WindowsError("cannot make the browser's job", GetLastError()));
  }

  // Only the two pipe ends are inherited, not whatever else this process holds open.
  HANDLE inherited[2] = {child_reads, child_writes};
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size) ||
      !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return std::unexpected(
        base::WindowsError("cannot set up the browser's start", GetLastError()));
  }
  struct ListEnd {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListEnd() { DeleteProcThreadAttributeList(list); }
  } list_end{list};

  std::vector<unsigned char> block = DescriptorBlock(child_reads, child_writes);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.cbReserved2 = static_cast<WORD>(block.size());
  startup.StartupInfo.lpReserved2 = block.data();
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = launch.show_window ? SW_SHOWNORMAL : SW_HIDE;
  startup.lpAttributeList = list;
  std::wstring line = WindowsCommandLine(launch.program, launch.args);
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  if (!CreateProcessW(launch.program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                      nullptr,
                      launch.working_folder.empty() ? nullptr : launch.working_folder.c_str(),
                      &startup.StartupInfo, &process)) {
    const base::Error error = base::WindowsError("cannot start the browser", GetLastError());
    return Fail(ErrorCode::kUnsupported, error.detail);
  }
  child.process_ = process.hProcess;
  child.pid_ = process.dwProcessId;
  if (!AssignProcessToJobObject(child.job_, process.hProcess)) {
    const DWORD code = GetLastError();
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    return std::unexpected(base::WindowsError("cannot put the browser into its job", code));
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  return child;
}

WindowsChild::WindowsChild(WindowsChild&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      job_(std::exchange(other.job_, nullptr)),
      to_child_(std::exchange(other.to_child_, nullptr)),
      from_child_(std::exchange(other.from_child_, nullptr)),
      pid_(std::exchange(other.pid_, 0)),
      pending_(std::move(other.pending_)) {}

WindowsChild& WindowsChild::operator=(WindowsChild&& other) noexcept {
  if (this != &other) {
    Close();
    process_ = std::exchange(other.process_, nullptr);
    job_ = std::exchange(other.job_, nullptr);
    to_child_ = std::exchange(other.to_child_, nullptr);
    from_child_ = std::exchange(other.from_child_, nullptr);
    pid_ = std::exchange(other.pid_, 0);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

WindowsChild::~WindowsChild() { Close(); }

void WindowsChild::Close() {
  CloseIfOpen(to_child_);
  CloseIfOpen(from_child_);
  // Closing the job's last handle ends what runs in it.
  CloseIfOpen(job_);
  CloseIfOpen(process_);
}

bool WindowsChild::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (to_child_ == nullptr ||
        !WriteFile(to_child_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

base::Result<std::string> WindowsChild::ReadMessage() {
  for (;;) {
    if (const std::size_t end = pending_.find('\0'); end != std::string::npos) {
      std::string message = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return message;
    }
    char buffer[16384];
    DWORD read = 0;
    if (from_child_ == nullptr || !ReadFile(from_child_, buffer, sizeof buffer, &read, nullptr) ||
        read == 0) {
      return Fail(ErrorCode::kNetwork, "the browser's pipe closed");
    }
    pending_.append(buffer, read);
  }
}

void WindowsChild::CloseWriting() { CloseIfOpen(to_child_); }

bool WindowsChild::WaitForEnd(std::chrono::milliseconds wait) {
  return process_ != nullptr &&
         WaitForSingleObject(process_, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
}

void WindowsChild::Terminate() {
  if (job_ != nullptr) TerminateJobObject(job_, 1);
  if (process_ != nullptr) WaitForSingleObject(process_, 10000);
}

}  // namespace browser
