#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/MeterEngine.h"
#include "platform/audio/OpenSpeechDetector.h"
#include "support/Signals.h"

// The audio thread processes while the main thread reads, resets, pauses, stocks the engine's
// storage and turns dialogue loudness on and off. Run under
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

// The reader copies the newest minute of columns while the audio thread adds to it, around
// the ring several times: every copy is whole and in order.
TEST(MeterEngineConcurrency, TheWaveformIsCopiedWholeWhileTheAudioThreadAddsToIt)
{
    MeterEngine meter;  // 48 kHz: a column is 240 frames
    // Column k holds one value throughout, different from its neighbours': a column copied
    // torn, twice or from the wrong place shows.
    const auto value = [](int64_t k) { return static_cast<float>(k % 4096 + 1) / 8192.0f; };
    constexpr int64_t columnsFed = 40000;
    std::atomic<bool> done{false};
    std::thread audioThread([&] {
        std::vector<float> block(240);
        for (int64_t k = 0; k < columnsFed; ++k) {
            std::fill(block.begin(), block.end(), value(k));
            meter.process(block.data(), block.data(), 1, 240);
        }
        done = true;
    });

    std::vector<WaveColumn> buffer;
    int64_t copies = 0;
    bool whole = true;
    while (!done && whole) {
        int64_t finished = 0;
        const int64_t n = meter.readColumns(MeterEngine::columnRingSize, buffer, &finished);
        for (int64_t j = 0; j < n && whole; ++j) {
            const WaveColumn& column = buffer[static_cast<size_t>(j)];
            const float expected = value(finished - n + j);
            whole = column.lo == expected && column.hi == expected;
            EXPECT_TRUE(whole) << "column " << finished - n + j << " of " << finished << ": " << column.lo << ".."
                               << column.hi << ", not " << expected;
        }
        copies += n > 0 ? 1 : 0;
    }
    audioThread.join();
    EXPECT_GT(copies, 0);
}

// Dialogue loudness turned on and off by the main thread while the audio thread measures with
// it: the detector is handed over and taken back under the lock, and its reading is read
// without it.
TEST(MeterEngineConcurrency, DialogueIsTurnedOnAndOffWhileTheAudioThreadMeasures)
{
    MeterEngine meter;
    const int64_t frames = 48000 * 2;
    const std::vector<float> audio = interleave(noise(1, 0.5, frames), noise(2, 0.5, frames));
    std::atomic<bool> audioDone{false};

    std::thread audioThread([&] {
        for (int pass = 0; pass < 5; ++pass)
            feedInterleaved(meter, audio, 480);
        audioDone = true;
    });

    int64_t reads = 0;
    while (!audioDone || reads < 100) {
        const DialogueReading dialogue = meter.dialogue();
        EXPECT_GE(dialogue.speechPercent, 0.0);
        EXPECT_LE(dialogue.speechPercent, 100.0);
        if (++reads % 40 == 0)
            meter.measureDialogue(dialogue.measured ? nullptr : platform::OpenSpeechDetector::make());
        if (reads % 70 == 0)
            meter.reset();
        meter.reserveStorage();
        std::this_thread::yield();
    }
    audioThread.join();
}
