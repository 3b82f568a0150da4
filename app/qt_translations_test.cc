#include "app/qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

namespace app {
namespace {

// The buttons of the window's message boxes and of the folder chooser come from Qt.
TEST(QtTranslations, QtsOwnButtonsSpeakChinese) {
  ASSERT_TRUE(LoadQtTranslations(*QApplication::instance()))
      << "Qt's translations (qt6-translations-l10n) are not installed";
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().remove(u'&'),
            QString::fromUtf8("确定"));
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'),
            QString::fromUtf8("取消"));
  // The other tests expect Qt's English.
  for (QTranslator* translator : QApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

}  // namespace
}  // namespace app
