#include "Views/DialogueText.h"

#include <QCoreApplication>

#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "engine/DialogueMeasurement.h"

namespace DialogueText {

namespace {

std::string translated(const char* text)
{
    return QCoreApplication::translate("DialogueText", text).toStdString();
}

}  // namespace

std::string name()
{
    return translated("Dialogue loudness from open speech detection");
}

std::string reading(const DialogueReading& dialogue)
{
    const QString percent = QString::fromStdString(fixedDecimals(dialogue.speechPercent, 0));
    if (!dialogue.loudness)
        return QCoreApplication::translate("DialogueText", "%1  %2 % speech (under %3 %)")
            .arg(QString::fromStdString(noReadingText), percent,
                 QString::fromStdString(fixedDecimals(DialogueMeasurement::leastSpeechPercent, 0)))
            .toStdString();
    return QCoreApplication::translate("DialogueText", "%1 LUFS  %2 % speech")
        .arg(QString::fromStdString(fmtLU(*dialogue.loudness, 1)), percent)
        .toStdString();
}

std::string line(const DialogueReading& dialogue)
{
    return QCoreApplication::translate("DialogueText", "Dialogue %1")
        .arg(QString::fromStdString(reading(dialogue)))
        .toStdString();
}

std::string named(const DialogueReading& dialogue)
{
    return QCoreApplication::translate("DialogueText", "Dialogue (open speech detection) %1")
        .arg(QString::fromStdString(reading(dialogue)))
        .toStdString();
}

}  // namespace DialogueText
