// cli/console.h: the program's side of the terminal: what its arguments are and how
// its output reaches the screen, which differ between Linux and Windows.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The arguments behind the program name, as UTF-8. Linux: argv as given (the
// terminal's UTF-8). Windows: the wide command line, whatever the ANSI code page,
// so a Chinese caption survives on any system. Call from main only.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// `path` (base::SystemPath::native) from the root, for messages: a relative path is
// taken from the current folder. `path` itself when that fails.
std::string FullPath(const std::string& path);

// Makes stdout and stderr carry UTF-8 as written, once, before any output. Windows:
// no CR inserted before LF (output piped or redirected is the same bytes as on
// Linux) and a console shows UTF-8 while the program runs, its code page restored at
// exit. Linux: nothing to do.
void PrepareConsole();

// True when stdout and stderr are both a terminal (a console window), where the
// progress line can be drawn; not for a file, a pipe or the null device.
bool OutputIsTerminal();

}  // namespace cli
