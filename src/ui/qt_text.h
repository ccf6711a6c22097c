#pragma once
// Texts between the Qt widgets and the rest of the program: string-table entries and
// std::string (UTF-8 throughout) as QString and back.

#include <QString>
#include <string>

#include "core/string_table.h"

// A string-table text as a QString.
QString stringText(int number);

// A string-table text with its %d / %s placeholders filled in.
template <typename... Values>
QString stringText(int number, const Values&... values) {
    return QString::fromStdString(rotalux::loadString(number, values...));
}

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string toStd(const QString& text) { return text.toStdString(); }
