#include "capture/CA.h"

#include "platform/audio/AudioHardware.h"
#include "platform/audio/StringRef.h"

using namespace platform;

namespace CA {

namespace {

AudioObjectPropertyAddress global(uint32_t selector)
{
    return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::optional<std::string> string(AudioObjectID objectID, uint32_t property)
{
    StringRef reference = nullptr;
    uint32_t size = sizeof reference;
    const OSStatus status = AudioHardware::shared().getPropertyData(objectID, global(property), size, &reference);
    std::optional<std::string> text;
    if (status == noErr && reference)
        text = reference->text;
    release(reference);  // whatever was handed over is ours to release
    return text;
}

std::vector<AudioObjectID> allDevices()
{
    AudioHardware& hardware = AudioHardware::shared();
    uint32_t size = 0;
    if (hardware.getPropertyDataSize(kAudioObjectSystemObject, global(kAudioHardwarePropertyDevices), size) != noErr)
        return {};
    const uint32_t n = size / sizeof(AudioObjectID);
    if (n == 0)
        return {};
    std::vector<AudioObjectID> ids(n, 0);
    size = n * sizeof(AudioObjectID);
    // A failed read leaves the entries it did not fill at 0.
    hardware.getPropertyData(kAudioObjectSystemObject, global(kAudioHardwarePropertyDevices), size, ids.data());
    return ids;
}

std::vector<InputDevice> inputDevices()
{
    std::vector<InputDevice> devices;
    for (AudioObjectID d : allDevices()) {
        if (inputChannelCount(AudioHardware::shared(), d) == 0)  // reads only the buffers the layout holds
            continue;
        std::optional<std::string> uid = string(d, kAudioDevicePropertyDeviceUID);
        if (!uid)
            continue;
        std::optional<std::string> name = string(d, kAudioObjectPropertyName);
        if (!name)
            continue;
        if (startsWith(*name, "Sonvale") || startsWith(*name, "CADefaultDeviceAggregate"))
            continue;
        devices.push_back({d, std::move(*uid), std::move(*name)});
    }
    return devices;
}

}  // namespace CA
