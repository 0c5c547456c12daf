#pragma once

// One waveform column: 1/200 s of the mono mix (left + right) / 2.
// A column that was never written has all five fields 0.
struct WaveColumn {
    float lo;  // lowest value of the mono mix, linear full scale
    float hi;  // highest value of the mono mix
    float r;   // low band (below ~200 Hz), 0..1
    float g;   // mid band (~200..2500 Hz, weighted by 1.6), 0..1
    float b;   // high band (above ~2500 Hz, weighted by 3), 0..1
};
