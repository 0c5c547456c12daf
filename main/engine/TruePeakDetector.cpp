#include "engine/TruePeakDetector.h"

namespace {

// The modified Bessel function of the first kind, order zero, by its power series: every term
// is positive, so the sum is accurate, and for the window's arguments (up to 4.5) it has come to
// rounding well before the last term.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// A sinc at a quarter of the sample rate's spacing under a Kaiser window, of an odd length
// (63 taps) centred on a tap. Centred on a tap, the four phases interpolate at 0, 1/4, 1/2 and
// 3/4 of a sample: a peak half-way between two samples is one of the points read. (An even
// length puts them at 1/8, 3/8, 5/8 and 7/8 and never reads the middle.) The phase at 0 (the
// table's fourth) has one non-zero tap, 1: the sample itself, exactly.
//
// The window and the 16 taps per phase were chosen by measurement against the band-limited ideal
// (bench/true_peak_accuracy measures it): with 12 or 14 taps no window both keeps steady tones
// exact and follows the overshoots of a loud master encoded at 32 kHz (content to 94 % of half
// the rate) as closely; beta = 4.5 balances the window's droop towards half the rate (a larger
// beta) against its ripple (a smaller one).
std::array<double, TruePeakDetector::phases * TruePeakDetector::taps> makeCoeffs()
{
    constexpr int phases = TruePeakDetector::phases, taps = TruePeakDetector::taps;
    constexpr int length = phases * taps - 1, centre = length / 2;
    const double pi = 3.141592653589793, beta = 4.5;
    std::array<double, phases * taps> h{};  // the last entry, past the filter's end, stays 0
    for (int i = 0; i < length; ++i) {
        const int offset = i - centre;
        const double t = offset * 0.25;
        // The sinc's zeros at whole samples exactly, so that phase 0 passes the sample unchanged.
        const double sinc = offset % phases != 0 ? std::sin(pi * t) / (pi * t) : offset == 0 ? 1.0 : 0.0;
        const double u = offset / (0.5 * (length + 1));
        h[static_cast<size_t>(i)] = sinc * (besselI0(beta * std::sqrt(1.0 - u * u)) / besselI0(beta));
    }
    // Each phase scaled to pass low frequencies unchanged: the window alone reads them a little low
    // (a quarter-rate tone by 0.02 dB), and a true peak must not read low.
    for (int p = 0; p < phases; ++p) {
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += h[static_cast<size_t>(p + phases * k)];
        for (int k = 0; k < taps; ++k)
            h[static_cast<size_t>(p + phases * k)] /= sum;
    }
    return h;
}

}  // namespace

const std::array<double, TruePeakDetector::phases * TruePeakDetector::taps>& TruePeakDetector::coeffs()
{
    static const std::array<double, phases * taps> table = makeCoeffs();
    return table;
}

double TruePeakDetector::gain()
{
    static const double largest = [] {
        double most = 1.0;
        for (int p = 0; p < phases; ++p) {
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
                sum += std::fabs(coeffs()[static_cast<size_t>(p + phases * k)]);
            most = sum > most ? sum : most;
        }
        return most;
    }();
    return largest;
}
