#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/TruePeakDetector.h"

namespace {

double dB(double linear)
{
    return 20.0 * std::log10(linear);
}

double maxPeak(const std::vector<double>& samples)
{
    TruePeakDetector detector;
    double peak = 0.0;
    for (double x : samples)
        peak = std::max(peak, detector.process(x));
    return peak;
}

}  // namespace

TEST(TruePeakDetector, TableIsSymmetricSharedAndSumsAsDesigned)
{
    const auto& h = TruePeakDetector::coeffs();
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(h[i], h[47 - i], 1e-15) << i;  // the window's cosines agree to rounding
    EXPECT_NEAR(h[23], 0.973, 0.001);
    EXPECT_LT(std::fabs(h[0]), 1e-18);
    double total = 0.0;
    for (int p = 0; p < 4; ++p) {
        double phase = 0.0;
        for (int k = 0; k < 12; ++k)
            phase += h[p + 4 * k];
        EXPECT_GT(phase, 1.0);
        EXPECT_LT(phase, 1.0003);
        total += phase;
    }
    EXPECT_GT(total, 4.0);

    TruePeakDetector a, b;
    EXPECT_EQ(a.h, h.data());
    EXPECT_EQ(b.h, a.h);  // one table, never copied
}

TEST(TruePeakDetector, KnownSignals)
{
    struct Case {
        const char* name;
        std::vector<double> samples;
        double expectedDb;
        double tolerance;
    };
    std::vector<double> impulse(48, 0.0);
    impulse[20] = 1.0;
    std::vector<double> step(48, 0.0);
    std::fill(step.begin() + 10, step.end(), 0.5);
    std::vector<double> quarterRate45;  // samples repeat +√2/2, +√2/2, −√2/2, −√2/2
    for (int i = 0; i < 400; ++i)
        quarterRate45.push_back(std::sin(M_PI / 2.0 * i + M_PI / 4.0));
    std::vector<double> fullScale997;
    for (int i = 0; i < 48000; ++i)
        fullScale997.push_back(std::sin(2.0 * M_PI * 997.0 * i / 48000.0));

    const std::vector<Case> cases = {
        {"single full-scale sample: the sample itself wins", impulse, 0.0, 1e-12},
        {"step to 0.5 overshoots", step, -5.00, 0.01},
        {"fs/4 at 45 degrees misses the continuous peak", quarterRate45, -0.08, 0.01},
        {"full-scale 997 Hz", fullScale997, 0.005, 0.005},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(dB(maxPeak(c.samples)), c.expectedDb, c.tolerance) << c.name;
}

TEST(TruePeakDetector, SilenceStaysZeroAndFirstSampleLandsInSlotOne)
{
    TruePeakDetector detector;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(detector.process(0.0), 0.0);

    TruePeakDetector fresh;
    fresh.process(0.25);
    EXPECT_EQ(fresh.idx, 1);
}
