// velmar-fake-devtools-browser: stands in for a browser started with
// --remote-debugging-pipe, for the Windows child-process tests. Reads NUL-separated
// JSON messages on file descriptor 3 and answers each on descriptor 4 with its id, its
// method and the arguments this program was started with. Ends at the end of its
// input, unless started with --linger, when it waits to be ended. With
// --record=<file> it writes its arguments, then each message it read, one a line, to
// the file.
#include <io.h>
#include <windows.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool linger = false;
  std::ofstream record;
  for (const std::string& arg : args) {
    linger = linger || arg == "--linger";
    if (arg.starts_with("--record=")) record.open(arg.substr(9), std::ios::binary);
  }
  if (record) record << nlohmann::json(args).dump() << "\n" << std::flush;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const int n = _read(3, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\0')) != std::string::npos;) {
      const nlohmann::json message =
          nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      if (record) record << pending.substr(0, end) << "\n" << std::flush;
      pending.erase(0, end + 1);
      nlohmann::json answer = {{"id", message.is_object() ? message.value("id", -1) : -1}};
      answer["result"] = {{"method", message.is_object() ? message.value("method", "") : ""},
                          {"args", args}};
      std::string text = answer.dump();
      text.push_back('\0');
      if (_write(4, text.data(), static_cast<unsigned>(text.size())) !=
          static_cast<int>(text.size())) {
        return 1;
      }
    }
  }
  if (linger) Sleep(INFINITE);
  return 0;
}
