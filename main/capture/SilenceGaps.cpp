#include "capture/SilenceGaps.h"

#include <algorithm>
#include <cmath>

SilenceGaps::SilenceGaps(double rate, uint32_t channels, uint32_t delivery)
    : rate(rate), channels(std::max<uint32_t>(1, channels)),
      shortestRun(std::max<uint32_t>(1, static_cast<uint32_t>(rate / 1000.0))), deliveryFrames(delivery)
{
}

double SilenceGaps::allowance() const
{
    return 2.0 * deliveryFrames.load(std::memory_order_relaxed) + 0.03 * rate;
}

bool SilenceGaps::silent(const float* interleaved, uint32_t frame) const
{
    const float* samples = at(interleaved, frame);
    for (uint32_t c = 0; c < channels; ++c)
        if (std::isfinite(samples[c]) && samples[c] != 0.0f)
            return false;
    return true;
}

uint32_t SilenceGaps::catchUpFrom(uint32_t frames, double now)
{
    if (!started) {
        started = true;
        firstArrival = now;
        halfStart = now;
    }
    const double lead = received - rate * (now - firstArrival);
    if (now - halfStart >= paceWindow / 2.0) {
        // A stall longer than the window leaves nothing before it to remember.
        lowestBefore = now - halfStart >= paceWindow ? lead : lowestNow;
        lowestNow = lead;
        halfStart = now;
    }
    lowestNow = std::min(lowestNow, lead);
    received += frames;
    // Frame i leads real time by lead + i; it is a catch-up beyond the lowest lead plus the allowance.
    const double first = std::min(lowestBefore, lowestNow) + allowance() - lead;
    if (first >= frames)
        return frames;
    return first <= 0.0 ? 0 : static_cast<uint32_t>(std::ceil(first));
}

uint32_t SilenceGaps::gapFrom(const float* interleaved, uint32_t done, uint32_t frames, uint32_t from)
{
    for (uint32_t i = done; i < frames; ++i) {
        if (!silent(interleaved, i)) {
            silentRun = 0;
            continue;
        }
        // Counted no further than a run: one is cut where it began, or where the gap's part begins.
        if (silentRun < shortestRun)
            silentRun += 1;
        if (i >= from && silentRun >= shortestRun) {
            const uint32_t begun = silentRun > i ? 0 : i + 1 - silentRun;
            return std::max({begun, done, from});
        }
    }
    return frames;
}

uint32_t SilenceGaps::soundFrom(const float* interleaved, uint32_t start, uint32_t frames)
{
    for (uint32_t i = start; i < frames; ++i) {
        if (!silent(interleaved, i)) {
            silentRun = 0;
            return i;
        }
        if (silentRun < shortestRun)
            silentRun += 1;
    }
    return frames;
}
