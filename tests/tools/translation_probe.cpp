// Prints what the meter's translations make of two texts for this process's language, one a
// line: one of the meter's own catalogue (the strip's title) and one of Qt's (a Cancel button).
// The translations test runs it with each language it asks for.
#include <QCoreApplication>

#include <cstdio>

#include "platform/desktop/Translations.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::installTranslations(app);
    std::printf("%s\n%s\n", qUtf8Printable(QCoreApplication::translate("StripWindow", "Sonvale strip")),
                qUtf8Printable(QCoreApplication::translate("QPlatformTheme", "Cancel")));
    return 0;
}
