// app/path_text.h: paths (base/system_path.h) to and from the QStrings the window
// shows and its dialogs give. Qt's QFile::encodeName speaks the ANSI code page on
// Windows, which cannot hold every name; these go through UTF-8 on every system.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace app {

// `native` (a path as the engine keeps it) for display.
QString PathText(std::string_view native);

// The path a dialog gave, in the engine's form.
std::string NativePath(const QString& path);

}  // namespace app
