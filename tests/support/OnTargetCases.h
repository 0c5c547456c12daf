#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Views/DeliveryTarget.h"
#include "Views/TargetZone.h"
#include "platform/desktop/Rgba.h"

// "On target" as one table, for every output that tells it: a target (a preset by its id, or
// "custom": one's own at -16.1 LUFS), a loudness, where it stands against the target, the colour
// it is drawn in, and the verdict on a measurement of that integrated loudness with its true
// peak well under the ceiling (none: no verdict without a reading).
struct OnTargetCase {
    std::string preset;
    double lufs;
    TargetZone zone;
    platform::Rgba colour;
    std::optional<bool> pass;
};

const std::vector<OnTargetCase>& onTargetCases();

// The target a case names, as the settings give it once it is chosen from the menu.
DeliveryTarget targetOf(const std::string& preset);

// "ebuR128 at -23.54": a case's name in a failure.
std::string nameOf(const OnTargetCase& c);
