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
  qputenv("QT_SCALE_FACTOR", "1");
  qt_handler = qInstallMessageHandler(DropPlatformNoise);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
