#include "Views/DialogueText.h"

#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "engine/DialogueMeasurement.h"

namespace DialogueText {

std::string line(const DialogueReading& reading)
{
    const std::string share = "  " + fixedDecimals(reading.speechPercent, 0) + " % speech";
    if (!reading.loudness)
        return std::string("Dialogue ") + noReadingText + share + " (under " +
               fixedDecimals(DialogueMeasurement::leastSpeechPercent, 0) + " %)";
    return "Dialogue " + fmtLU(*reading.loudness, 1) + " LUFS" + share;
}

}  // namespace DialogueText
