/*
 * Makes the message and the caption of an error's stop box by plain string rules.
 */
#include "app/error_box.h"

namespace app {

QString ErrorBoxText(const QString& detail) {
  // By character code: '.' is 0x2E, so ')' (0x29) stays as it is and '/' (0x2F) gets a stop.
  if (detail.isEmpty() || detail.back() <= QChar(u'.')) return detail;
  return detail + u'.';
}

QString ApplicationTitle(const QString& executable_path) {
  QString name = executable_path.mid(executable_path.lastIndexOf(u'/') + 1);
  if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace app
