#include "support/OnTargetCases.h"

#include <gtest/gtest.h>

#include <limits>

#include "Views/ColourScales.h"
#include "controller/Settings.h"
#include "platform/files/SettingsStore.h"

const std::vector<OnTargetCase>& onTargetCases()
{
    using Z = TargetZone;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const platform::Rgba green = palette::onTarget, blue = palette::under, amber = palette::warning,
                         red = palette::over, grey = palette::silence;
    static const std::vector<OnTargetCase> cases = {
        // A preset that names no tolerance: within 1 LU, amber up to 2 LU past it.
        {"streaming", -14.0, Z::within, green, true},
        {"streaming", -15.0, Z::within, green, true},  // the edges are on target
        {"streaming", -13.0, Z::within, green, true},
        {"streaming", -15.01, Z::below, blue, false},
        {"streaming", -12.99, Z::above, amber, false},
        {"streaming", -11.0, Z::above, amber, false},  // 2 LU past the tolerance: still amber
        {"streaming", -10.99, Z::farAbove, red, false},
        {"streaming", -70.0, Z::none, grey, std::nullopt},  // the floor is no reading
        {"streaming", -inf, Z::none, grey, std::nullopt},
        {"appleMusic", -17.0, Z::within, green, true},
        {"appleMusic", -17.1, Z::below, blue, false},
        // EBU R 128's ±0.5 LU.
        {"ebuR128", -23.0, Z::within, green, true},
        {"ebuR128", -23.5, Z::within, green, true},
        {"ebuR128", -22.5, Z::within, green, true},
        {"ebuR128", -23.504, Z::within, green, true},  // -23.50 as the report writes it
        {"ebuR128", -23.54, Z::below, blue, false},    // -23.5 to a tenth, but 0.54 LU under
        {"ebuR128", -23.7, Z::below, blue, false},     // green under the old fixed ±1 LU
        {"ebuR128", -22.46, Z::above, amber, false},
        {"ebuR128", -20.5, Z::above, amber, false},
        {"ebuR128", -20.49, Z::farAbove, red, false},
        // ATSC A/85's ±2 LU.
        {"atscA85", -25.8, Z::within, green, true},  // blue under the old fixed ±1 LU
        {"atscA85", -26.0, Z::within, green, true},
        {"atscA85", -22.0, Z::within, green, true},
        {"atscA85", -26.01, Z::below, blue, false},
        {"atscA85", -21.99, Z::above, amber, false},
        {"atscA85", -20.0, Z::above, amber, false},
        {"atscA85", -19.99, Z::farAbove, red, false},
        // OP-59's ±1 LU, at ATSC A/85's loudness.
        {"op59", -25.0, Z::within, green, true},
        {"op59", -25.01, Z::below, blue, false},
        {"op59", -22.99, Z::above, amber, false},
        // One's own target, within 1 LU: its edges lie a hair further than 1 LU in binary.
        {"custom", -15.1, Z::within, green, true},
        {"custom", -17.1, Z::within, green, true},
        {"custom", -13.1, Z::above, amber, false},
        {"custom", -13.09, Z::farAbove, red, false},
    };
    return cases;
}

DeliveryTarget targetOf(const std::string& preset)
{
    platform::MemorySettingsStore store;
    Settings settings(store);
    if (preset == Settings::customPreset) {
        settings.setCustomTarget(-16.1, -1.0);
        return settings.deliveryTarget();
    }
    for (const TargetPreset& offered : Settings::targetPresets())
        if (offered.id == preset) {
            settings.setTarget(offered);
            return settings.deliveryTarget();
        }
    ADD_FAILURE() << "no preset " << preset;
    return {};
}

std::string nameOf(const OnTargetCase& c)
{
    return c.preset + " at " + std::to_string(c.lufs);
}
