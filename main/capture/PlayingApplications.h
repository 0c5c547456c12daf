#pragma once

#include <string>
#include <vector>

#include "platform/audio/SoundServer.h"

// One application that can be chosen as the source: what the Audio Source menu lists.
struct PlayingApplication {
    std::string name;   // what it calls itself: the source "app:<name>" meters it
    std::string title;  // how the menu shows it
    std::string media;  // what it plays, where the title tells it
    bool cut = false;   // whether the title leaves part of the name or of what it plays out
};

// One entry per application among `streams`, ordered by name (regardless of case). The title
// is the name, with what it plays where that tells more: "Firefox — Lo-fi beats" for one
// title, "Firefox — 3 streams" for several. `chosen`, the application the source setting names
// (empty: none), is listed even while it plays nothing, as "<name> — not playing". The name and
// what it plays are the application's own, shown as names from elsewhere are (foreignText):
// on one line, cut short, what it plays at 40 characters.
std::vector<PlayingApplication> playingApplications(const std::vector<platform::SinkInput>& streams,
                                                    const std::string& chosen = {});
