#include "Views/DialogueText.h"

#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "Views/Translated.h"
#include "engine/DialogueMeasurement.h"

namespace DialogueText {

namespace {

// The texts below in the user's language (see Translated.h).
template <typename... Values>
std::string said(const char* text, const Values&... values)
{
    return translated("DialogueText", text, values...);
}

}  // namespace

std::string name()
{
    return said(QT_TRANSLATE_NOOP("DialogueText", "Dialogue loudness from open speech detection"));
}

std::string reading(const DialogueReading& dialogue)
{
    const std::string percent = fixedDecimals(dialogue.speechPercent, 0);
    if (!dialogue.loudness)
        return said(QT_TRANSLATE_NOOP("DialogueText", "%1  %2 % speech (under %3 %)"), std::string(noReadingText),
                    percent, fixedDecimals(DialogueMeasurement::leastSpeechPercent, 0));
    return said(QT_TRANSLATE_NOOP("DialogueText", "%1 LUFS  %2 % speech"), fmtLU(*dialogue.loudness, 1), percent);
}

std::string line(const DialogueReading& dialogue)
{
    return said(QT_TRANSLATE_NOOP("DialogueText", "Dialogue %1"), reading(dialogue));
}

std::string named(const DialogueReading& dialogue)
{
    return said(QT_TRANSLATE_NOOP("DialogueText", "Dialogue (open speech detection) %1"), reading(dialogue));
}

}  // namespace DialogueText
