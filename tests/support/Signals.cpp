#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/MeterEngine.h"

std::vector<float> sine(double frequency, double amplitude, double sampleRate, int64_t frames, double phaseRadians)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<float>(
            amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / sampleRate + phaseRadians));
    return out;
}

std::vector<float> silence(int64_t frames)
{
    return std::vector<float>(static_cast<size_t>(frames), 0.0f);
}

std::vector<float> noise(uint32_t seed, double amplitude, int64_t frames)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(static_cast<float>(-amplitude), static_cast<float>(amplitude));
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& s : out)
        s = uniform(random);
    return out;
}

std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> out(2 * std::min(left.size(), right.size()));
    for (size_t i = 0; i < out.size() / 2; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

void feedInterleaved(MeterEngine& meter, const std::vector<float>& frames, int64_t chunk)
{
    const auto total = static_cast<int64_t>(frames.size() / 2);
    for (int64_t at = 0; at < total; at += chunk) {
        const int64_t n = std::min(chunk, total - at);
        meter.process(frames.data() + 2 * at, frames.data() + 2 * at + 1, 2, n);
    }
}

void feedMono(MeterEngine& meter, const std::vector<float>& samples, int64_t chunk)
{
    const auto total = static_cast<int64_t>(samples.size());
    for (int64_t at = 0; at < total; at += chunk) {
        const int64_t n = std::min(chunk, total - at);
        meter.process(samples.data() + at, samples.data() + at, 1, n);
    }
}
