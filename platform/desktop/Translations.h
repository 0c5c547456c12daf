#pragma once

class QCoreApplication;

namespace platform {

// Installs the meter's catalogue for the user's languages (LANGUAGE, then LC_ALL, LC_MESSAGES
// and LANG, as the desktop sets them), and Qt's own for its standard buttons where it is
// installed. The first of the user's languages that is English, or that has a catalogue, wins;
// without one the texts stay the English they are written in. The catalogue is looked for in
// the build tree beside the program (or above it: a test) when run from there, else where the
// package installs it.
// Call once the application exists, before any text is made.
void installTranslations(QCoreApplication& app);

}  // namespace platform
