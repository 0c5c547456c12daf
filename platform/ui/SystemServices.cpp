#include "platform/ui/SystemServices.h"

#include <chrono>

namespace platform {

namespace {

std::function<double()>& clockSource()
{
    static std::function<double()> source;
    return source;
}

bool& tapAvailable()
{
    static bool available = true;
    return available;
}

}  // namespace

double mediaTime()
{
    if (clockSource())
        return clockSource()();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setMediaTimeSource(std::function<double()> source)
{
    clockSource() = std::move(source);
}

bool systemAudioTapAvailable()
{
    return tapAvailable();
}

void setSystemAudioTapAvailable(bool available)
{
    tapAvailable() = available;
}

}  // namespace platform
