#pragma once

#include <string>
#include <vector>

#include "platform/audio/SoundServer.h"

// One application that can be chosen as the source: what the Audio Source menu lists.
struct PlayingApplication {
    std::string name;   // what it calls itself: the source "app:<name>" meters it
    std::string title;  // how the menu shows it
};

// One entry per application among `streams`, ordered by name (regardless of case). The title
// is the name, with what it plays where that tells more: "Firefox — Lo-fi beats" for one
// title, "Firefox — 3 streams" for several. `chosen`, the application the source setting names
// (empty: none), is listed even while it plays nothing, as "<name> — not playing".
std::vector<PlayingApplication> playingApplications(const std::vector<platform::SinkInput>& streams,
                                                    const std::string& chosen = {});
