#include "Views/DialogueText.h"

#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "engine/DialogueMeasurement.h"

namespace DialogueText {

std::string reading(const DialogueReading& dialogue)
{
    const std::string share = "  " + fixedDecimals(dialogue.speechPercent, 0) + " % speech";
    if (!dialogue.loudness)
        return noReadingText + share + " (under " + fixedDecimals(DialogueMeasurement::leastSpeechPercent, 0) + " %)";
    return fmtLU(*dialogue.loudness, 1) + " LUFS" + share;
}

std::string line(const DialogueReading& dialogue)
{
    return "Dialogue " + reading(dialogue);
}

}  // namespace DialogueText
