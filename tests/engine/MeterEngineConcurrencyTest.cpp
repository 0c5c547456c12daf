#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/MeterEngine.h"
#include "support/Signals.h"

// The audio thread processes while the main thread reads, resets, pauses and stocks the
// engine's storage. Run under
// ThreadSanitizer, which reports any access to engine state outside the lock.
TEST(MeterEngineConcurrency, ProcessingWhileReadingResettingPausingAndReserving)
{
    MeterEngine meter;
    const int64_t frames = 48000 * 2;
    const std::vector<float> audio = interleave(noise(1, 0.8, frames), sine(440.0, 0.5, 48000, frames));
    std::atomic<bool> audioDone{false};

    std::thread audioThread([&] {
        for (int pass = 0; pass < 10; ++pass)
            feedInterleaved(meter, audio, 480 + 37 * pass);
        audioDone = true;
    });

    std::vector<WaveColumn> buffer;
    int64_t reads = 0;
    while (!audioDone || reads < 100) {
        const LoudnessSnapshot s = meter.snapshot();
        EXPECT_EQ(s.sampleRate, 48000.0);
        EXPECT_FALSE(std::isnan(s.momentary));
        const auto [left, right] = meter.takePeaks();
        EXPECT_LE(left, 0.8f);
        EXPECT_LE(right, 0.5f);
        EXPECT_LE(meter.readColumns(800, buffer), 800);
        EXPECT_FALSE(std::isnan(meter.maxima().momentary));
        EXPECT_GE(meter.measuredSeconds(), 0.0);
        if (++reads % 50 == 0)
            meter.reset();
        if (reads % 30 == 0)
            meter.setPaused(!meter.paused());
        meter.reserveStorage();
        std::this_thread::yield();
    }
    audioThread.join();
    EXPECT_EQ(meter.readColumns(12000, buffer), 4000);  // 20 s of audio, 200 columns a second
}
