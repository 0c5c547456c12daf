#include "platform/audio/AudioHardware.h"

#include "platform/audio/PulseAudioHardware.h"

#include <cstddef>
#include <vector>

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

uint32_t inputChannelCount(AudioHardware& hardware, AudioObjectID device)
{
    const AudioObjectPropertyAddress address{kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput,
                                             kAudioObjectPropertyElementMain};
    uint32_t size = 0;
    if (hardware.getPropertyDataSize(device, address, size) != noErr || size < audioBufferListSize(0))
        return 0;
    std::vector<std::byte> block(size);
    if (hardware.getPropertyData(device, address, size, block.data()) != noErr)
        return 0;
    const auto& list = *reinterpret_cast<const AudioBufferList*>(block.data());
    const size_t room = (block.size() - offsetof(AudioBufferList, mBuffers)) / sizeof(AudioBuffer);
    uint32_t channels = 0;
    for (uint32_t i = 0; i < list.mNumberBuffers && i < room; ++i)
        channels += bufferAt(list, i).mNumberChannels;
    return channels;
}

}  // namespace platform
