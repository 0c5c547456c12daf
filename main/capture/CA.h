#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AggregateDeviceDescription.h"
#include "platform/audio/CoreAudioTypes.h"
#include "platform/audio/TapDescription.h"

// Stateless queries of the audio hardware layer. Failures never surface as errors: a
// failed call yields no string, an empty list or a device left out.
namespace CA {

using AudioObjectID = platform::AudioObjectID;

// The address of a property of the whole object (global scope, main element).
inline platform::AudioObjectPropertyAddress global(uint32_t selector)
{
    return {selector, platform::kAudioObjectPropertyScopeGlobal, platform::kAudioObjectPropertyElementMain};
}

// One device that can serve as the meter's input.
struct InputDevice {
    AudioObjectID id;  // selects the device for capture
    std::string uid;   // persistent: stored in the settings
    std::string name;  // shown to the user
};

// One playback stream playing now (a process object of the layer).
struct PlaybackStream {
    AudioObjectID id;
    std::string application;  // the application's name: what "app:<name>" meters
    std::string media;        // what it says it plays; may be empty
    AudioObjectID device;     // the output it plays to; kAudioObjectUnknown between two
    bool playing;             // false while paused
};

// A string property (e.g. kAudioDevicePropertyDeviceUID) of an object.
std::optional<std::string> string(AudioObjectID objectID, uint32_t property);

// The IDs of every audio device, in the system's order.
std::vector<AudioObjectID> allDevices();

// The playback streams playing now, in the system's order, leaving out those whose
// application's name cannot be read (they could not be chosen again by it).
std::vector<PlaybackStream> playbackStreams();

// The devices with input channels, in the order of allDevices, leaving out those whose
// UID or name cannot be read and the meter's own and the system's aggregate devices.
std::vector<InputDevice> inputDevices();

// A tap of what `of` selects as the meter records it: private to this process, still audible,
// under the meter's name and a new UUID.
platform::TapDescription meterTap(platform::TapDescription of);

// The private aggregate that records a tap: the output it taps as its one sub-device, the tap
// started with it, under a name and a new UID of the meter's own.
platform::AggregateDeviceDescription tapAggregate(const std::string& outputUID, const std::string& tapUUID);

}  // namespace CA
