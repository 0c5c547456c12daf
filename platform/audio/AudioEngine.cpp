#include "platform/audio/AudioEngine.h"

#include "platform/audio/AudioHardware.h"
#include "platform/audio/PulseAudioEngine.h"
#include "platform/audio/PulseAudioHardware.h"

namespace platform {

namespace {

std::function<std::unique_ptr<AudioEngine>()>& factory()
{
    static std::function<std::unique_ptr<AudioEngine>()> make;
    return make;
}

}  // namespace

std::unique_ptr<AudioEngine> AudioEngine::make()
{
    if (factory())
        return factory()();
    // Records from the same server the hardware layer talks to.
    auto* pulse = dynamic_cast<PulseAudioHardware*>(&AudioHardware::shared());
    return std::make_unique<PulseAudioEngine>(AudioHardware::shared(), pulse ? pulse->server() : std::string());
}

void AudioEngine::setFactory(std::function<std::unique_ptr<AudioEngine>()> make)
{
    factory() = std::move(make);
}

}  // namespace platform
