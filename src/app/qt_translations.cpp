/*
 * Sets the program's fixed simplified-Chinese locale as the default and installs Qt's own qtbase
 * translation catalog for it.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale programLocale() { return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China); }

bool installQtTranslations(QCoreApplication& application, const QLocale& locale) {
    // This is set before loading, so the default locale changes even when no catalog is found.
    QLocale::setDefault(locale);
    auto* translator = new QTranslator(&application);
    // "qtbase" holds the texts of the widgets and dialogs this program uses.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
