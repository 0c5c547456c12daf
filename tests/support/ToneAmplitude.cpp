#include "support/ToneAmplitude.h"

#include <algorithm>
#include <cmath>

double toneAmplitude(const std::vector<float>& samples, double rate, double frequency)
{
    const auto n = static_cast<size_t>(rate / 10);
    std::vector<double> amplitudes;
    for (size_t from = 0; from + n <= samples.size(); from += n) {
        double re = 0.0, im = 0.0, weights = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
            const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
            re += w * samples[from + i] * std::cos(phase);
            im += w * samples[from + i] * std::sin(phase);
            weights += w;
        }
        amplitudes.push_back(2.0 * std::hypot(re, im) / weights);
    }
    if (amplitudes.empty())
        return 0.0;
    std::nth_element(amplitudes.begin(), amplitudes.begin() + static_cast<std::ptrdiff_t>(amplitudes.size() / 2),
                     amplitudes.end());
    return amplitudes[amplitudes.size() / 2];
}
