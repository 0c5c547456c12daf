#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/MeterEngine.h"
#include "support/Signals.h"

namespace {

constexpr int64_t hop = 4800;

HistoryPoint asPoint(const LoudnessSnapshot& s)
{
    return {static_cast<float>(s.momentary), static_cast<float>(s.shortTerm), static_cast<float>(s.integrated),
            static_cast<float>(s.truePeakMax)};
}

}  // namespace

TEST(LoudnessHistory, HoldsTheReadingsOfEveryMeasuredHopAndStartsAgainAtAReset)
{
    // 8 s of noise whose level moves, hop by hop: each new point is what the snapshot showed.
    const int64_t hops = 80;
    std::vector<float> programme = noise(7, 0.5, hops * hop);
    for (size_t i = 0; i < programme.size(); ++i)
        programme[i] *= static_cast<float>(0.1 + std::fabs(std::sin(static_cast<double>(i) / 30000.0)));
    MeterEngine meter;
    int64_t first = -1;
    EXPECT_EQ(meter.historySize(&first), 0);
    std::vector<HistoryPoint> shown;
    for (int64_t h = 0; h < hops; ++h) {
        meter.process(programme.data() + h * hop, programme.data() + h * hop, 1, hop);
        shown.push_back(asPoint(meter.snapshot()));
    }
    std::vector<HistoryPoint> read(200);  // more room than points: only the points are written
    int64_t measurement = -1;
    ASSERT_EQ(meter.readHistory(0, read, &measurement), hops);
    EXPECT_EQ(measurement, first);
    for (int64_t h = 0; h < hops; ++h)
        EXPECT_EQ(read[static_cast<size_t>(h)], shown[static_cast<size_t>(h)]) << "hop " << h;

    // Reads from the middle, and past the end.
    std::vector<HistoryPoint> part(5);
    ASSERT_EQ(meter.readHistory(77, part), 3);
    EXPECT_EQ(part[0], shown[77]);
    EXPECT_EQ(meter.readHistory(hops, part), 0);

    // Paused hops are not part of the measurement's history.
    meter.setPaused(true);
    meter.process(programme.data(), programme.data(), 1, 10 * hop);
    EXPECT_EQ(meter.historySize(), hops);

    meter.reset();
    EXPECT_EQ(meter.historySize(&measurement), 0);
    EXPECT_NE(measurement, first);
}
