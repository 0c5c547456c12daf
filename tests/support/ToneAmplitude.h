#pragma once

#include <vector>

// The amplitude of a tone of `frequency` in a recording: the median over its tenths of a second
// of what a Hann-windowed single-frequency transform finds. A block the server drops or breaks
// spoils one tenth, not the figure; another stream mixed in would show in every tenth.
double toneAmplitude(const std::vector<float>& samples, double rate, double frequency);
