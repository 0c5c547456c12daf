#include "capture/CA.h"

#include "platform/audio/AudioHardware.h"
#include "platform/audio/StringRef.h"
#include "platform/audio/Uuid.h"

using namespace platform;

namespace CA {

namespace {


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

namespace {

// The object IDs of a list property; empty when it cannot be read.
std::vector<AudioObjectID> objectList(AudioObjectID objectID, uint32_t property)
{
    AudioHardware& hardware = AudioHardware::shared();
    uint32_t size = 0;
    if (hardware.getPropertyDataSize(objectID, global(property), size) != noErr)
        return {};
    const uint32_t n = size / sizeof(AudioObjectID);
    if (n == 0)
        return {};
    std::vector<AudioObjectID> ids(n, 0);
    size = n * sizeof(AudioObjectID);
    // A failed read leaves the entries it did not fill at 0.
    hardware.getPropertyData(objectID, global(property), size, ids.data());
    return ids;
}

}  // namespace

std::vector<AudioObjectID> allDevices()
{
    return objectList(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
}

std::vector<PlaybackStream> playbackStreams()
{
    std::vector<PlaybackStream> streams;
    for (AudioObjectID p : objectList(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList)) {
        std::optional<std::string> application = string(p, kAudioObjectPropertyName);
        if (!application || application->empty())
            continue;
        const std::vector<AudioObjectID> devices = objectList(p, kAudioProcessPropertyDevices);
        double running = 1.0;
        uint32_t size = sizeof running;
        AudioHardware::shared().getPropertyData(p, global(kAudioProcessPropertyIsRunningOutput), size, &running);
        streams.push_back({p, std::move(*application), string(p, kAudioProcessPropertyMediaName).value_or(""),
                           devices.empty() ? kAudioObjectUnknown : devices.front(), running != 0.0});
    }
    return streams;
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

TapDescription meterTap(TapDescription of)
{
    of.uuid = makeUUIDString();
    of.name = "Sonvale Tap";
    of.isPrivate = true;
    of.muteBehavior = TapMuteBehavior::unmuted;
    return of;
}

AggregateDeviceDescription tapAggregate(const std::string& outputUID, const std::string& tapUUID)
{
    AggregateDeviceDescription aggregate;
    aggregate.name = "Sonvale Aggregate";
    aggregate.uid = "sonvale-" + makeUUIDString();
    aggregate.mainSubDevice = outputUID;
    aggregate.isPrivate = true;
    aggregate.isStacked = false;
    aggregate.tapAutoStart = true;
    aggregate.subDevices = {{outputUID}};
    aggregate.taps = {{tapUUID, true}};
    return aggregate;
}

}  // namespace CA
