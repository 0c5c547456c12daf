#include "engine/LoudnessMeasurement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/Loudness.h"

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// The range's relative gate as a factor on the mean energy above the absolute gate.
constexpr double rangeRelativeGate = 0.01;      // −20 LU

constexpr int64_t momentaryHops = 4;
constexpr int64_t rangeEveryHops = 10;

void raise(double& highest, double value)
{
    if (value > highest)
        highest = value;
}

}  // namespace

LoudnessMeasurement::LoudnessMeasurement()
    : integratedNow(minusInfinity), truePeakNow(minusInfinity), highest{minusInfinity, minusInfinity}
{
}

void LoudnessMeasurement::reset()
{
    total = 0;
    sliceTotal = 0;
    gatingBlocks.clear();
    stBlocks.clear();
    stSum = 0.0;
    points.clear();
    integratedNow = minusInfinity;
    rangeNow = 0.0;
    rangeKnown = false;
    boundsNow = {minusInfinity, minusInfinity};
    truePeakNow = minusInfinity;
    highest = {minusInfinity, minusInfinity};
}

void LoudnessMeasurement::add(const Hop& hop)
{
    ring[static_cast<size_t>(total % shortTermHops)] = hop.energy;
    total += 1;
    raise(truePeakNow, hop.truePeak);
    addSlices(hop);

    const double mE = meanOfLast(ring, total, momentaryHops);
    const double sE = meanOfLast(ring, total, shortTermHops);
    if (total >= momentaryHops) {
        gatingBlocks.add(mE);
        integratedNow = integratedLoudness();
        raise(highest.momentary, energyToLUFS(mE));
    }
    if (total >= shortTermHops) {
        addShortTermBlock(sE);
        raise(highest.shortTerm, energyToLUFS(sE));
        if (total % rangeEveryHops == 0)
            takeRange();
    }
    points.append({static_cast<float>(energyToLUFS(mE)), static_cast<float>(energyToLUFS(sE)),
                   static_cast<float>(integratedNow), static_cast<float>(truePeakNow)});
}

void LoudnessMeasurement::addTruePeak(double dBTP)
{
    raise(truePeakNow, dBTP);
}

void LoudnessMeasurement::finish()
{
    if (total >= shortTermHops)
        takeRange();
}

void LoudnessMeasurement::takeRange()
{
    const std::optional<RangeBounds> bounds = loudnessRange();
    rangeNow = bounds ? bounds->high - bounds->low : 0.0;
    rangeKnown = bounds.has_value();
    boundsNow = bounds.value_or(RangeBounds{minusInfinity, minusInfinity});
}

// The momentary window ending at each of the hop's slices, once 400 ms are measured.
void LoudnessMeasurement::addSlices(const Hop& hop)
{
    int64_t sliceStart = 0;
    for (int slice = 0; slice < slicesPerHop; ++slice) {
        const int64_t sliceEnd = hop.frames * (slice + 1) / slicesPerHop;
        const auto at = static_cast<size_t>(sliceTotal % momentarySlices);
        sliceSums[at] = hop.sliceSums[static_cast<size_t>(slice)];
        sliceFrames[at] = sliceEnd - sliceStart;
        sliceStart = sliceEnd;
        sliceTotal += 1;
        if (sliceTotal < momentarySlices)
            continue;
        double sum = 0.0;
        int64_t frames = 0;
        for (size_t i = 0; i < momentarySlices; ++i) {
            sum += sliceSums[i];
            frames += sliceFrames[i];
        }
        raise(highest.momentary, energyToLUFS(sum / static_cast<double>(frames)));
    }
}

void LoudnessMeasurement::addShortTermBlock(double energy)
{
    if (!(energy > absoluteGateEnergy))
        return;
    stBlocks.insert(energy);
    stSum += energy;
}

// One measurement's readings are those of the programme of it alone: one rule for both.
double LoudnessMeasurement::integratedLoudness() const
{
    const LoudnessMeasurement* self = this;
    return integratedOf(std::span(&self, 1));
}

std::optional<LoudnessMeasurement::RangeBounds> LoudnessMeasurement::loudnessRange() const
{
    const LoudnessMeasurement* self = this;
    return rangeBoundsOf(std::span(&self, 1));
}

// The gating blocks of them all, gated as one programme's.
double LoudnessMeasurement::integratedOf(std::span<const LoudnessMeasurement* const> measurements)
{
    return GatedBlocks::loudnessOf(measurements.size(),
                                   [&](size_t i) -> const GatedBlocks& { return measurements[i]->gatingBlocks; });
}

// Loudness range of the 3 s blocks: the spread between the 10th and 95th percentile of the
// blocks above the absolute gate and a gate 20 LU under their mean. The blocks are kept in
// order, so the gated ones are the tail above the relative gate; loudness grows with energy,
// so their order is the order of their loudness. None for fewer than two gated blocks.
std::optional<double> LoudnessMeasurement::rangeOf(std::span<const LoudnessMeasurement* const> measurements)
{
    const std::optional<RangeBounds> bounds = rangeBoundsOf(measurements);
    if (!bounds)
        return std::nullopt;
    return bounds->high - bounds->low;
}

std::optional<LoudnessMeasurement::RangeBounds> LoudnessMeasurement::rangeBoundsOf(
    std::span<const LoudnessMeasurement* const> measurements)
{
    double sum = 0.0;
    int64_t all = 0;
    for (const LoudnessMeasurement* m : measurements) {
        sum += m->stSum;
        all += m->stBlocks.size();
    }
    if (all < 2)
        return std::nullopt;
    const double threshold = std::max(sum / static_cast<double>(all) * rangeRelativeGate, absoluteGateEnergy);
    int64_t n = 0;
    for (const LoudnessMeasurement* m : measurements)
        n += m->stBlocks.above(threshold).count;
    if (n < 2)
        return std::nullopt;
    const int64_t first = all - n;
    const auto lo = static_cast<int64_t>(std::round(static_cast<double>(n - 1) * 0.1));
    const auto hi = static_cast<int64_t>(std::round(static_cast<double>(n - 1) * 0.95));
    return RangeBounds{energyToLUFS(shortTermBlockAt(measurements, first + lo)),
                       energyToLUFS(shortTermBlockAt(measurements, first + hi))};
}

// Each measurement's blocks are in order, but not those of them all: the block of a rank among
// them all is found by halving the range of values it could have. Positive doubles order as
// their bit patterns do, so at most 64 halvings (each counting the blocks at or under a value)
// land exactly on a block's value, with no copy of the blocks.
double LoudnessMeasurement::shortTermBlockAt(std::span<const LoudnessMeasurement* const> measurements, int64_t rank)
{
    if (measurements.size() == 1)
        return measurements[0]->stBlocks.at(rank);
    double lowest = std::numeric_limits<double>::infinity(), highest = 0.0;
    for (const LoudnessMeasurement* m : measurements) {
        if (m->stBlocks.size() == 0)
            continue;
        lowest = std::min(lowest, m->stBlocks.at(0));
        highest = std::max(highest, m->stBlocks.at(m->stBlocks.size() - 1));
    }
    auto atOrUnder = [&](double value) {
        int64_t count = 0;
        for (const LoudnessMeasurement* m : measurements)
            count += m->stBlocks.size() - m->stBlocks.above(value).count;
        return count;
    };
    // The smallest value with more than `rank` blocks at or under it.
    uint64_t lo = std::bit_cast<uint64_t>(lowest), hi = std::bit_cast<uint64_t>(highest);
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (atOrUnder(std::bit_cast<double>(mid)) > rank)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::bit_cast<double>(lo);
}

LoudnessMeasurement::Wanted LoudnessMeasurement::wanted(int64_t hops) const
{
    return {gatingBlocks.wanted(hops), stBlocks.wanted(hops), points.wanted(hops)};
}

LoudnessMeasurement::Stock LoudnessMeasurement::make(const Wanted& wanted)
{
    return {ChunkPool<OrderedBlocks::Chunk>::make(wanted.gating), ChunkPool<OrderedBlocks::Chunk>::make(wanted.shortTerm),
            ChunkPool<LoudnessHistory::Chunk>::make(wanted.history)};
}

void LoudnessMeasurement::adopt(Stock& stock)
{
    gatingBlocks.adopt(stock.gating);
    stBlocks.adopt(stock.shortTerm);
    points.adopt(stock.history);
}
