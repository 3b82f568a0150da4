#include "app/desktop_open.h"

#include <QDir>

namespace app {

QString ShellTarget(const QUrl& target) {
  if (!target.isLocalFile()) return target.toString(QUrl::FullyEncoded);
  // The window hands folders over with a trailing "/", which Explorer takes for a
  // different, empty name on some systems; cleanPath drops it and keeps a root's.
  return QDir::toNativeSeparators(QDir::cleanPath(target.toLocalFile()));
}

}  // namespace app
