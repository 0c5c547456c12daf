#pragma once

#include <utility>

// A second-order section in transposed direct form II. The leading feedback
// coefficient is 1 and not stored:
//   y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2]
// A default-constructed section is the identity.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    // One sample in, one out; updates z1 and z2.
    double process(double x) { return step(x, z1, z2); }

    // The same section on several channels at once, a vector lane each, with their states held
    // by the caller: the same operations in the same order as `process`, lane by lane.
    template <class Lanes>
    Lanes step(Lanes x, Lanes& s1, Lanes& s2) const
    {
        // The state waits on y alone through one product and one difference: the next
        // sample can start after that, not after a sum more.
        const Lanes y = b0 * x + s1;
        s1 = (b1 * x + s2) - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// The BS.1770 K-weighting for one channel at `sampleRate` Hz: (high shelf, high-pass),
// both with zero state. Meaningless at or below about 3364 Hz, where the shelf's
// pre-warped frequency reaches the Nyquist limit; the engine refuses such rates.
std::pair<Biquad, Biquad> kWeightingFilters(double sampleRate);
