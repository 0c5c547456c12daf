#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "engine/GatedBlocks.h"
#include "engine/LoudnessHistory.h"
#include "engine/LoudnessMaxima.h"
#include "engine/OrderedBlocks.h"

// A loudness measurement built hop by hop: gated integrated loudness, loudness range, the
// true-peak maximum, the maxima and the history, from the hops it is given (a hop is 1/10 s;
// what is left out of a measurement, such as a pause, is simply not given). Shared by the
// live meter and file analysis; knows nothing of channels or threads.
//
// Gating blocks are the 400 ms windows ending at each hop from the fourth hop on, short-term
// blocks the 3 s windows from the thirtieth; the range is computed again every tenth hop.
class LoudnessMeasurement {
public:
    static constexpr int64_t shortTermHops = 30;
    static constexpr int slicesPerHop = 10;  // the momentary maximum's step: 1/100 s

    // One hop: the mean square of its frames (K-weighted, channels summed with their weights),
    // the sums of squares of its ten slices (a hop's frames cut at tenths: slice s ends at
    // frame hopFrames·(s+1)/10), its frame count and its highest true peak in dBTP.
    struct Hop {
        double energy;
        std::array<double, slicesPerHop> sliceSums;
        int64_t frames;
        double truePeak;
    };

    // The range's low and high bounds, LUFS: the 10th and 95th percentiles it spans.
    struct RangeBounds {
        double low, high;
    };

    LoudnessMeasurement();

    void add(const Hop& hop);
    // A true peak of frames that end no hop: the last, unfinished hop of a programme, or the
    // part of a hop before the measurement stopped taking hops. Raises the maximum only.
    void addTruePeak(double dBTP);
    // The end of the programme: the range brought up to the last hop (it is otherwise taken
    // again only every tenth hop).
    void finish();
    // Starts again: nothing measured; the storage stays.
    void reset();

    // −∞ before the fourth hop (and while no block passes the gates).
    double integrated() const { return integratedNow; }
    // 0 until there is a range: two short-term blocks above the gates.
    double range() const { return rangeNow; }
    bool hasRange() const { return rangeKnown; }
    // Where the range lies, LUFS; both −∞ until there is one.
    RangeBounds rangeBounds() const { return boundsNow; }
    double truePeakMax() const { return truePeakNow; }
    const LoudnessMaxima& maxima() const { return highest; }
    int64_t hops() const { return total; }

    // Several measurements taken as one programme, as an album is played in a row: their
    // gating blocks gated together for the integrated loudness, their short-term blocks for the
    // range, by the same rules as one measurement's own (the blocks that would straddle two of
    // them are not made). A block is an energy, so measurements of any sample rates and
    // channels pool. −∞, and no range, as for one measurement with those blocks.
    static double integratedOf(std::span<const LoudnessMeasurement* const> measurements);
    static std::optional<double> rangeOf(std::span<const LoudnessMeasurement* const> measurements);
    static std::optional<RangeBounds> rangeBoundsOf(std::span<const LoudnessMeasurement* const> measurements);
    const LoudnessHistory& history() const { return points; }

    // Storage for `hops` more hops without allocating, made elsewhere (see ChunkPool).
    struct Wanted {
        int64_t gating = 0, shortTerm = 0, history = 0;
        bool any() const { return gating > 0 || shortTerm > 0 || history > 0; }
    };
    struct Stock {
        OrderedBlocks::Stock gating, shortTerm;
        LoudnessHistory::Stock history;
    };
    Wanted wanted(int64_t hops) const;
    static Stock make(const Wanted& wanted);
    void adopt(Stock& stock);

private:
    void addSlices(const Hop& hop);
    void addShortTermBlock(double energy);
    double integratedLoudness() const;
    std::optional<RangeBounds> loudnessRange() const;
    // The block of rank `rank` (0 the smallest) among the short-term blocks of them all.
    static double shortTermBlockAt(std::span<const LoudnessMeasurement* const> measurements, int64_t rank);
    void takeRange();

    static constexpr int64_t momentarySlices = 40;

    std::array<double, shortTermHops> ring{};
    int64_t total = 0;
    std::array<double, momentarySlices> sliceSums{};
    std::array<int64_t, momentarySlices> sliceFrames{};
    int64_t sliceTotal = 0;

    GatedBlocks gatingBlocks;  // 400 ms block energies
    // Only 3 s blocks above the absolute gate are kept: no other block can pass either gate.
    // Their count and sum (in arrival order) are the first gating pass, kept as they come.
    OrderedBlocks stBlocks;
    double stSum = 0.0;
    LoudnessHistory points;

    double integratedNow;
    double rangeNow = 0.0;
    bool rangeKnown = false;
    RangeBounds boundsNow{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double truePeakNow;
    LoudnessMaxima highest;
};

// Mean of the last n entries of a ring that has taken `total` so far, newest first; over fewer
// while fewer exist, 0 for none.
template <size_t size>
double meanOfLast(const std::array<double, size>& ring, int64_t total, int64_t n)
{
    const int64_t k = n < total ? n : total;
    if (k == 0)
        return 0.0;
    double sum = 0.0;
    for (int64_t j = 0; j < k; ++j)
        sum += ring[static_cast<size_t>((total - 1 - j) % static_cast<int64_t>(size))];
    return sum / static_cast<double>(k);
}
