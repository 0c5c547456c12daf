#include "platform/audio/AudioHardware.h"

#include "platform/audio/PulseAudioHardware.h"

namespace platform {

namespace {

std::shared_ptr<AudioHardware>& instance()
{
    static std::shared_ptr<AudioHardware> hardware;
    return hardware;
}

}  // namespace

AudioHardware& AudioHardware::shared()
{
    std::shared_ptr<AudioHardware>& hardware = instance();
    if (!hardware)
        hardware = std::make_shared<PulseAudioHardware>();
    return *hardware;
}

void AudioHardware::setShared(std::shared_ptr<AudioHardware> hardware)
{
    instance() = std::move(hardware);
}

}  // namespace platform
