#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/PulseReading.h"

using namespace platform;

// What a record stream holds reaches the callbacks as the server gave it: data a fragment at
// most at once, in order; a hole, however many pieces the server made of it, as one gap before
// the data after it.
TEST(PulseReading, DataGoesOnInFragmentsAndAHoleIsOneGap)
{
    std::vector<std::string> told;
    auto onData = [&](const float* samples, uint32_t frames) {
        told.push_back(std::to_string(frames) + " from " + std::to_string(static_cast<int>(samples[0])));
    };
    auto onGap = [&] { told.push_back("gap"); };
    std::vector<float> stereo(2 * 1000);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<float>(i / 2);
    const uint32_t frameBytes = 2 * sizeof(float);

    bool afterHole = handOn(stereo.data(), 1000 * frameBytes, frameBytes, 480, false, onData, onGap);
    EXPECT_FALSE(afterHole);
    afterHole = handOn(nullptr, 4096, frameBytes, 480, afterHole, onData, onGap);
    EXPECT_TRUE(afterHole);
    afterHole = handOn(nullptr, 512, frameBytes, 480, afterHole, onData, onGap);
    afterHole = handOn(stereo.data() + 2 * 990, 10 * frameBytes, frameBytes, 480, afterHole, onData, onGap);
    afterHole = handOn(nullptr, 8, frameBytes, 480, afterHole, onData, onGap);
    EXPECT_EQ(told, (std::vector<std::string>{"480 from 0", "480 from 480", "40 from 960", "gap", "10 from 990", "gap"}));
}
