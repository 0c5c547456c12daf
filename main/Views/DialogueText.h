#pragma once

#include <string>

#include "engine/DialogueReading.h"

// Dialogue loudness in words, the same wherever the meter shows it: the panel, the reports.
// It is always named for what it is, dialogue loudness from open speech detection, not the
// licensed detector some delivery specifications name.
namespace DialogueText {

// What the reading is called where there is room to say it.
std::string name();

// "-27.3 LUFS  41 % speech"; under 15 % speech "-\u221E  8 % speech (under 15 %)": no dialogue
// reading, the whole programme is what a dialogue target judges.
std::string reading(const DialogueReading& dialogue);
// The same after "Dialogue ": "Dialogue -27.3 LUFS  41 % speech".
std::string line(const DialogueReading& dialogue);
// The same, named in a line of other readings: "Dialogue (open speech detection) -27.3 LUFS ...".
std::string named(const DialogueReading& dialogue);

}  // namespace DialogueText
