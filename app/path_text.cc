#include "app/path_text.h"

#include "base/system_path.h"

namespace app {

QString PathText(std::string_view native) {
  const std::string utf8 = base::SystemPath::FromNative(std::string(native)).ToUtf8();
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string NativePath(const QString& path) {
  return base::SystemPath::FromUtf8(path.toStdString()).native();
}

}  // namespace app
