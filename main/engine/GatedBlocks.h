#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/Loudness.h"
#include "engine/OrderedBlocks.h"

// The 400 ms gating blocks of a programme, or of the part of it a reading counts (the
// blocks that hold speech, say), and the BS.1770 gated loudness of them: the mean of the
// blocks above the absolute gate (−70 LUFS) and a relative gate 10 LU under the mean of the
// blocks above the absolute gate. Every gated loudness the engine gives is taken here.
class GatedBlocks {
public:
    // Only blocks above the absolute gate are kept: no other block can pass either gate. Their
    // count and sum are the gates' first pass, kept as they come.
    void add(double energy)
    {
        if (!(energy > absoluteGateEnergy))
            return;
        kept.insert(energy);
        keptSum += energy;
    }
    void clear()
    {
        kept.clear();
        keptSum = 0.0;
    }
    int64_t size() const { return kept.size(); }

    // LUFS; −∞ while no block passes the gates.
    double loudness() const
    {
        return loudnessOf(1, [this](size_t) -> const GatedBlocks& { return *this; });
    }

    // The blocks of `count` sets, blocksAt(0) .. blocksAt(count − 1), gated together as one
    // programme's (an album played in a row). No allocation: the live meter asks every hop.
    template <class BlocksAt>
    static double loudnessOf(size_t count, const BlocksAt& blocksAt)
    {
        double sum = 0.0;
        int64_t all = 0;
        for (size_t i = 0; i < count; ++i) {
            sum += blocksAt(i).keptSum;
            all += blocksAt(i).kept.size();
        }
        if (all == 0)
            return -std::numeric_limits<double>::infinity();
        const double threshold = std::max(sum / static_cast<double>(all) * relativeGate, absoluteGateEnergy);
        OrderedBlocks::Tail gated{0, 0.0};
        for (size_t i = 0; i < count; ++i) {
            const OrderedBlocks::Tail tail = blocksAt(i).kept.above(threshold);
            gated.count += tail.count;
            gated.sum += tail.sum;
        }
        if (gated.count == 0 || !(gated.sum / static_cast<double>(gated.count) > 0.0))
            return -std::numeric_limits<double>::infinity();
        return energyToLUFS(gated.sum / static_cast<double>(gated.count));
    }

    int64_t wanted(int64_t blocks) const { return kept.wanted(blocks); }
    void adopt(OrderedBlocks::Stock& stock) { kept.adopt(stock); }

private:
    static constexpr double relativeGate = 0.1;  // −10 LU, as a factor on energy

    OrderedBlocks kept;
    double keptSum = 0.0;
};
