#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// The band-limited signal that samples stand for, by the FFT: what a true-peak reading is held
// against, and programme-like material to hold it against. Test and benchmark code only.

// In place, for a power-of-two size; the inverse without the 1/N.
void fft(std::vector<std::complex<double>>& a, bool inverse);

// The peak of the ideal reconstruction of `samples` (band-limited to half the sample rate, with
// silence before and after): the samples zero-padded in frequency to `factor` times the rate,
// the highest points refined by a parabola through their neighbours.
double idealTruePeak(const std::vector<float>& samples, int factor = 16);

// Programme-like material, made in frequency: random phases under a slope like the long-term
// spectrum of music (pink to 1 kHz, 5.4 dB an octave falling above), from 30 Hz to `cutoffHz`,
// where it falls within 3 % of the cutoff, as a lossy encoder's low-pass does. Scaled to a
// sample peak of 1, with 10 ms fades at both ends.
std::vector<double> programme(uint32_t seed, double sampleRate, double cutoffHz, int64_t frames);

// A master's peak limiter: a smooth gain that keeps every sample within `ceiling`, looking 1.5 ms
// ahead and letting go over 50 ms. The samples stay within it; what lies between them need not.
std::vector<double> limited(const std::vector<double>& samples, double sampleRate, double ceiling);

// The same low-pass, on any samples: a master through an encoder that keeps only up to `cutoffHz`.
std::vector<double> lowPassed(const std::vector<double>& samples, double sampleRate, double cutoffHz);

// Raised-cosine fades over the first `fadeIn` and the last `fadeOut` samples.
std::vector<double> faded(std::vector<double> samples, size_t fadeIn, size_t fadeOut);

// Rounded to the 32-bit samples a meter is handed.
std::vector<float> toFloat(const std::vector<double>& samples);

// A small deterministic generator, the same on every platform and library.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [0, 1).
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
};
