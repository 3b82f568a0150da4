// The window's tests need a QApplication, on the offscreen platform (CI has no display)
// and at 96 DPI, so that geometry can be checked in the pixels of a 96 DPI screen.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

QtMessageHandler qt_handler = nullptr;

// The offscreen platform warns about every top-level window it cannot size from hints.
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context,
                       const QString& message) {
  if (message.contains("does not support propagateSizeHints")) return;
  qt_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_FONT_DPI", "96");
  // scripts/screenshots takes its 144 DPI pictures through Qt's scaling: geometry in
  // the window's own pixels stays that of 96 DPI.
  qputenv("QT_SCALE_FACTOR", qgetenv("VELMAR_SCREENSHOT_SCALE").isEmpty()
                                 ? QByteArray("1")
                                 : qgetenv("VELMAR_SCREENSHOT_SCALE"));
  qt_handler = qInstallMessageHandler(DropPlatformNoise);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
