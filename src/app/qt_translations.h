#pragma once
// Qt's own texts (standard buttons, file and folder dialogs, context menus) in the language
// of the program's texts, from the Qt translations the distribution ships.

#include <QLocale>

class QCoreApplication;

// The language the program speaks: that of its string table.
QLocale programLocale();

// Installs Qt's translation catalog for the locale into the application and makes the
// locale the default one. False when no catalog for it is installed (Qt then stays in
// English).
bool installQtTranslations(QCoreApplication& application, const QLocale& locale);
