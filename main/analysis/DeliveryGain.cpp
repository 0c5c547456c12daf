/*
 * Turns a record's readings into the gain, deviation and pass result for one delivery target. The
 * judgement first picks which loudness counts, then hands that same adjusted copy to every later
 * step, so the deviation, the pass and the gain all rest on one number.
 */
#include "analysis/DeliveryGain.h"

#include <cmath>

namespace {

double hundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Spotify's loudness and the headroom it asks of masters louder than it.
constexpr double spotifyLoudness = -14.0;
constexpr double spotifyLoudCeiling = -2.0;

}  // namespace

std::optional<DeliveryGain> deliveryGain(const ShownReadings& shown, double target, double ceiling)
{
    if (!shown.integrated)
        return std::nullopt;
    // The difference of numbers of two decimals, rounded back to them: −14 − −19.98 is 5.98.
    const double toTarget = hundredths(target - *shown.integrated);
    if (!shown.truePeak)
        return DeliveryGain{toTarget, DeliveryGain::Limit::target};
    const double toCeiling = hundredths(ceiling - *shown.truePeak);
    // With loudness −20 and peak −3 against target −14 and ceiling −1, the target wants 6 dB but
    // the peak allows 2, so 2 is returned as peak-limited.
    if (toTarget <= toCeiling)
        return DeliveryGain{toTarget, DeliveryGain::Limit::target};
    return DeliveryGain{toCeiling, DeliveryGain::Limit::truePeak};
}

DeliveryVerdict judgeDelivery(const DeliveryTarget& target, const ShownReadings& readings)
{
    ShownReadings shown = readings;
    // Only the copy is changed, leaving the caller's readings as they were.
    shown.integrated = target.judged(readings.integrated, readings.dialogue);
    DeliveryVerdict verdict;
    if (shown.integrated)
        verdict.deviation = hundredths(*shown.integrated - target.loudness);
    verdict.pass = target.passes(shown.integrated, shown.truePeak, shown.maxShortTerm);
    verdict.gain = deliveryGain(shown, target.loudness, target.ceiling);
    verdict.headroomNote = target.preset == "streaming" && spotifyAsksForMoreHeadroom(shown);
    return verdict;
}

bool spotifyAsksForMoreHeadroom(const ShownReadings& shown)
{
    return shown.integrated && *shown.integrated > spotifyLoudness && shown.truePeak &&
           *shown.truePeak >= spotifyLoudCeiling;
}
