/*
 * Checks a second-order filter section and the two-stage weighting filter built from it. The
 * coefficients are compared directly, and the gains are measured by running samples through. A
 * section keeps z1 and z2 between process calls, so each output depends on earlier input, and the
 * gain tests must let the filters settle before they read a result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Biquad.h"

TEST(Biquad, DefaultSectionPassesEverySampleUnchanged)
{
    Biquad identity;
    // Exact equality is meant: the values run from tiny to huge, so even a slight rounding would
    // show. The zero state proves that no sample leaks into the next.
    for (double x : {0.0, 1.0, -0.5, 1e-30, 12345.678, -1e300}) {
        EXPECT_EQ(identity.process(x), x);
        EXPECT_EQ(identity.z1, 0.0);
        EXPECT_EQ(identity.z2, 0.0);
    }
}

TEST(KWeighting, ReproducesTheBs1770CoefficientsAt48k)
{
    const auto [shelf, highPass] = kWeightingFilters(48000.0);
    const double tolerance = 1e-14;  // the published tables carry 14 decimals
    EXPECT_NEAR(shelf.b0, 1.53512485958697, tolerance);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, tolerance);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, tolerance);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, tolerance);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, tolerance);
    EXPECT_EQ(highPass.b0, 1.0);
    EXPECT_EQ(highPass.b1, -2.0);
    EXPECT_EQ(highPass.b2, 1.0);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, tolerance);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, tolerance);
    for (const Biquad& stage : {shelf, highPass}) {
        EXPECT_EQ(stage.z1, 0.0);
        EXPECT_EQ(stage.z2, 0.0);
    }
}

TEST(KWeighting, HighPassNumeratorIsExactAndDcBehavesAtEveryRate)
{
    for (double fs : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 768000.0}) {
        SCOPED_TRACE(fs);
        auto [shelf, highPass] = kWeightingFilters(fs);
        EXPECT_EQ(highPass.b0, 1.0);
        EXPECT_EQ(highPass.b1, -2.0);
        EXPECT_EQ(highPass.b2, 1.0);

        // The shelf passes DC at unity gain; the high-pass removes it.
        const double shelfDcGain = (shelf.b0 + shelf.b1 + shelf.b2) / (1.0 + shelf.a1 + shelf.a2);
        EXPECT_NEAR(shelfDcGain, 1.0, 1e-9);
        double shelfOut = 0.0, highPassOut = 1.0;
        // Two seconds of a constant input let the start-up transient die away. highPassOut starts
        // at 1.0, so the check below cannot pass unless the loop has run.
        for (int i = 0; i < static_cast<int>(fs) * 2; ++i) {
            shelfOut = shelf.process(0.25);
            highPassOut = highPass.process(0.25);
        }
        EXPECT_NEAR(shelfOut, 0.25 * shelfDcGain, 1e-9);
        EXPECT_NEAR(highPassOut, 0.0, 1e-6);
    }
}

TEST(KWeighting, Raises997HzBy0point691dB)
{
    auto [shelf, highPass] = kWeightingFilters(48000.0);
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int i = 0; i < 48000 * 3; ++i) {
        const double x = std::sin(2.0 * M_PI * 997.0 * i / 48000.0);
        const double y = highPass.process(shelf.process(x));
        // Whole cycles matter because a partial one would bias the sums of squares. The first two
        // seconds only settle the filters.
        if (i >= 48000 * 2) {  // one settled second holds exactly 997 cycles
            inEnergy += x * x;
            outEnergy += y * y;
        }
    }
    // Energies take 10 log10, not 20: 0.691 dB is an energy ratio of about 1.1725.
    EXPECT_NEAR(10.0 * std::log10(outEnergy / inEnergy), 0.691, 0.0005);
}
