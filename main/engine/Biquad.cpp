#include "engine/Biquad.h"

#include <cmath>

std::pair<Biquad, Biquad> kWeightingFilters(double sampleRate)
{
    // Stage 1: high shelf of about +4 dB centred on 1681.97 Hz (the constant is π × that).
    Biquad shelf;
    {
        const double K = std::tan(5284.078578647628 / sampleRate);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }

    // Stage 2: high-pass at 38.14 Hz. Only the feedback pair is normalised; the numerator
    // stays 1, −2, 1 as BS.1770 publishes it.
    Biquad highPass;
    {
        const double K = std::tan(119.8061151453059 / sampleRate);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        highPass.a2 = (1.0 - K / Q + K * K) / a0;
    }
    return {shelf, highPass};
}
