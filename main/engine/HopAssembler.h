#pragma once

#include <array>
#include <cstdint>

#include "engine/LoudnessMeasurement.h"

// Frames cut into hops of a tenth of a second, each hop into ten slices (slice s of a hop ends
// at frame hopSize·(s+1)/10), and a hop made of its slices' energies once its last slice ends.
// The live meter and file analysis both cut their frames here: the same frames make the same
// hops, to the bit.
class HopAssembler {
public:
    static constexpr int slicesPerHop = LoudnessMeasurement::slicesPerHop;

    // A hop is `sampleRate` / 10 frames, rounded, and at least 1.
    explicit HopAssembler(double sampleRate);

    int64_t hopSize() const { return size; }
    // Frames the slice in progress still takes: a run of frames metered at once ends there at
    // the latest. Never 0 between calls.
    int64_t framesLeftInSlice() const { return sliceEnd() - taken; }

    // Takes `frames` frames metered into the slice in progress, at most what is left in it.
    // True when that filled the slice: `endSlice` is then due.
    bool take(int64_t frames)
    {
        taken += frames;
        return taken == sliceEnd();
    }
    // Ends the filled slice with the sum of squares of its K-weighted frames, each channel's
    // with its weight. True when it was the hop's last: `hop` gives that hop.
    bool endSlice(double energy);
    // The hop that the last `endSlice` ended, with the highest true peak of its frames (linear).
    LoudnessMeasurement::Hop hop(double truePeak) const;

    // The hop in progress is dropped: the next frame starts a hop.
    void restart();

private:
    int64_t sliceEnd() const { return size * (slice + 1) / slicesPerHop; }

    int64_t size;
    int64_t taken = 0;  // frames of the hop in progress
    int slice = 0;
    std::array<double, slicesPerHop> sums{};
};
