#pragma once

#include <QCoreApplication>
#include <QString>

#include <string>

// `text`, marked for the catalogue where it is written (QT_TRANSLATE_NOOP with `context`), in
// the user's language, its %1, %2… filled with `values` in one pass: a value that itself holds
// "%2" is never filled again.
template <typename... Values>
std::string translated(const char* context, const char* text, const Values&... values)
{
    QString words = QCoreApplication::translate(context, text);
    if constexpr (sizeof...(values) > 0)
        words = words.arg(QString::fromStdString(values)...);
    return words.toStdString();
}
