/*
 * Reads the steady clock in fractional seconds; only differences between readings mean anything.
 */
#include "platform/desktop/SystemServices.h"

#include <chrono>

namespace platform {

double mediaTime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
