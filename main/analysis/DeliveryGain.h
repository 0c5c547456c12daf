#pragma once

#include <optional>

#include "Views/DeliveryTarget.h"

// What a delivery needs done, from the readings as a record shows them: how far it is from a
// target, whether it passes, and the gain that brings it there without going over the ceiling.
// A pure unit: numbers in, numbers out; the record and the album share it.

// Readings as a record shows them, to the hundredth; none where there is no reading.
struct ShownReadings {
    std::optional<double> integrated;    // LUFS
    std::optional<double> truePeak;      // dBTP
    std::optional<double> maxShortTerm;  // LUFS
    std::optional<double> dialogue = std::nullopt;  // LUFS: dialogue loudness, where measured and read
};

// The dB that bring the integrated loudness to the target, held so that the true peak after
// the gain stays at or under the ceiling: min(target − integrated, ceiling − true peak). Where
// both give the same gain, it is the target's (the target is reached).
struct DeliveryGain {
    enum class Limit { target, truePeak };
    double dB;
    Limit limitedBy;
};

// None without an integrated loudness: there is no loudness to bring to the target. Without a
// true peak only the target limits the gain. To the hundredth.
std::optional<DeliveryGain> deliveryGain(const ShownReadings& shown, double target, double ceiling);

// How a delivery fares against one target.
struct DeliveryVerdict {
    std::optional<double> deviation;  // LU: the integrated loudness less the target's
    std::optional<bool> pass;         // as DeliveryTarget::passes judges it
    std::optional<DeliveryGain> gain;  // to the target's loudness under its ceiling
    bool headroomNote = false;         // the streaming preset, and Spotify's rule applies
};

// A dialogue-gated target judges the dialogue loudness in place of the integrated, where
// there is one: its deviation, its pass and the gain that brings it to the target.
DeliveryVerdict judgeDelivery(const DeliveryTarget& target, const ShownReadings& shown);

// Spotify asks for more headroom from a master louder than its -14 LUFS: its encoding may push
// the peaks of a loud master up by more than the usual 1 dB. Said where it applies, as a note:
// the streaming preset's own ceiling stays -1 dBTP.
inline constexpr const char* spotifyHeadroomNote =
    "Spotify: a master louder than -14 LUFS should peak under -2 dBTP";
bool spotifyAsksForMoreHeadroom(const ShownReadings& shown);

// Why a record has no gain.
inline constexpr const char* noGainWarning =
    "no gain to the target: there is no loudness to bring to it (silent, or at or under -70 LUFS throughout)";
