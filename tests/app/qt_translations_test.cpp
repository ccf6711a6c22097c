// Qt's own texts in the program's language: the standard buttons of a message box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/qt_translations.h"

namespace {

TEST(QtTranslationsTest, StandardButtonsSpeakTheProgramsLanguage) {
    // A false return means Qt's translation files could not be loaded for programLocale(); the
    // test stops here instead of reporting each button.
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance(), programLocale()))
        << "Qt's translations (qt6-translations-l10n) are not installed";
    QMessageBox box(QMessageBox::Question, QStringLiteral("系统提示"), QStringLiteral("是否保存?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    struct Case {
        QMessageBox::StandardButton button;
        const char* english;
    } const cases[] = {{QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}, {QMessageBox::Cancel, "Cancel"}};
    for (const Case& c : cases) {
        const QString shown = box.button(c.button)->text();
        EXPECT_FALSE(shown.contains(QLatin1String(c.english))) << shown.toStdString();
        // A button counts as translated when its English word is gone and at least one character
        // is at or above U+4E00, the start of the CJK Unified Ideographs block.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](QChar ch) { return ch.unicode() >= 0x4e00; }))
            << shown.toStdString();
    }
}

}  // namespace
