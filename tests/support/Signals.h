#pragma once

#include <cstdint>
#include <vector>

class MeterEngine;

// Test signals: one channel of 32-bit samples.
std::vector<float> sine(double frequency, double amplitude, double sampleRate, int64_t frames,
                        double phaseRadians = 0.0);
std::vector<float> silence(int64_t frames);
std::vector<float> noise(uint32_t seed, double amplitude, int64_t frames);

// Interleaves two channels (left, right, left, right, ...).
std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right);

// Feeds an interleaved stereo buffer to the engine in buffers of `chunk` frames.
void feedInterleaved(MeterEngine& meter, const std::vector<float>& frames, int64_t chunk = 4800);

// Feeds the same channel to both inputs, as a mono source does.
void feedMono(MeterEngine& meter, const std::vector<float>& samples, int64_t chunk = 4800);
