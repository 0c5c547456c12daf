#include "platform/desktop/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace platform {

namespace {

// The build tree's catalogues lie beside the meter, or above a test or a benchmark; an
// installed meter's in its data folder.
QStringList catalogueFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return {program + "/translations", QDir::cleanPath(program + "/" + SONVALE_TRANSLATIONS_FROM_METER),
            QDir::cleanPath(program + "/../translations")};
}

// Loads into `translator` the catalogue `name` for the first of the user's languages that is
// English (the texts as written) or that has one in `folders`; false for English or none.
bool loadFor(QTranslator& translator, const QString& name, const QStringList& folders)
{
    for (const QString& language : QLocale::system().uiLanguages()) {
        const QLocale locale(language);
        if (locale.language() == QLocale::English || locale.language() == QLocale::C)
            return false;
        for (const QString& folder : folders) {
            if (translator.load(locale, name, "_", folder))
                return true;
        }
    }
    return false;
}

}  // namespace

void installTranslations(QCoreApplication& app)
{
    auto* own = new QTranslator(&app);
    if (!loadFor(*own, "sonvale", catalogueFolders())) {
        delete own;
        return;  // Qt's buttons would not match the meter's own texts in another language
    }
    QCoreApplication::installTranslator(own);
    auto* qt = new QTranslator(&app);
    // Qt's in the language the meter's own catalogue is in, never one the meter does not speak.
    if (qt->load(QLocale(own->language()), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

}  // namespace platform
