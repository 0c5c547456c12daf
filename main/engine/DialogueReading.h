#pragma once

#include <optional>

// A measurement's dialogue loudness as the displays and reports take it (see
// DialogueMeasurement).
struct DialogueReading {
    bool measured = false;  // dialogue loudness is measured at all (an option, off by default)
    // LUFS: none under 15 % speech; −∞ while no speech block passes the gates.
    std::optional<double> loudness = std::nullopt;
    double speechPercent = 0.0;  // the share of the programme measured that is speech, 0..100

    bool operator==(const DialogueReading&) const = default;
};
