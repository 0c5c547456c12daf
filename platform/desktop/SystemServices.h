#pragma once

namespace platform {

// Seconds on a monotonic clock.
double mediaTime();

}  // namespace platform
