#include <QDesktopServices>

#include "app/desktop_open.h"

namespace app {

void OpenWithDesktop(const QUrl& target) { QDesktopServices::openUrl(target); }

}  // namespace app
