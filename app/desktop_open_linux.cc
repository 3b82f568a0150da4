/*
 * Opens targets on Linux through QDesktopServices, whose answer is passed on.
 */
#include <QDesktopServices>

#include "app/desktop_open.h"

namespace app {

bool OpenWithDesktop(const QUrl& target) { return QDesktopServices::openUrl(target); }

}  // namespace app
