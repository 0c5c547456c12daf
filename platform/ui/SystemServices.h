#pragma once

#include <functional>

namespace platform {

// Seconds on a monotonic clock.
double mediaTime();
// Replaces the clock (tests); an empty function brings back the real one.
void setMediaTimeSource(std::function<double()> source);

// Whether everything the computer plays can be captured: true on every PulseAudio or
// PipeWire server (the default output's monitor). Tests may turn it off.
bool systemAudioTapAvailable();
void setSystemAudioTapAvailable(bool available);

}  // namespace platform
