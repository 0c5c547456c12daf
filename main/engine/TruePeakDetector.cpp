/*
 * Builds the shared interpolation table once, and derives from it the bound that lets a block of
 * samples go unfiltered.
 */
#include "engine/TruePeakDetector.h"

namespace {

std::array<double, 48> makeCoeffs()
{
    std::array<double, 48> h{};
    const double pi = 3.141592653589793;
    for (int i = 0; i < 48; ++i) {
        // The centre lies between entries 23 and 24, so t runs from -5.875 to 5.875 samples in
        // quarter steps.
        const double t = (i - 23.5) * 0.25;
        const double s = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
        const double u = i / 47.0;
        // Blackman window over 48 points; the constants are 2π and 4π.
        const double w = (0.42 + (-0.5) * std::cos(6.283185307179586 * u)) + 0.08 * std::cos(12.566370614359172 * u);
        h[i] = w * s;
    }
    return h;
}

}  // namespace

const std::array<double, 48>& TruePeakDetector::coeffs()
{
    static const std::array<double, 48> table = makeCoeffs();
    return table;
}

double TruePeakDetector::gain()
{
    static const double largest = [] {
        double most = 1.0;
        for (int p = 0; p < phases; ++p) {
            double sum = 0.0;
            // Steps through the table by four to stay in one phase: phase 1 sums entries 1, 5, 9
            // and so on to 45.
            for (int k = 0; k < taps; ++k)
                sum += std::fabs(coeffs()[static_cast<size_t>(p + phases * k)]);
            most = sum > most ? sum : most;
        }
        return most;
    }();
    return largest;
}
