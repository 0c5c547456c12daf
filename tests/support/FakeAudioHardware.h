#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/audio/AudioHardware.h"

// A scripted audio hardware layer: properties and statuses set by the test, every call
// recorded as a line ("data uid  5", "createProcessTap", "deviceStart 200 300", ...).
class FakeAudioHardware : public platform::AudioHardware {
public:
    using AudioObjectID = platform::AudioObjectID;
    using OSStatus = platform::OSStatus;

    struct Property {
        OSStatus sizeStatus = platform::noErr;
        OSStatus status = platform::noErr;
        std::vector<std::byte> bytes;
        std::optional<std::string> text;  // a string property: read as a StringRef
        bool writesOnFailure = false;     // a failed read still hands over a string
    };

    void set(AudioObjectID object, uint32_t selector, uint32_t scope, Property property);
    void setDevices(const std::vector<AudioObjectID>& ids);
    void setInputLayout(AudioObjectID device, const std::vector<uint32_t>& channelsPerBuffer);
    void setString(AudioObjectID object, uint32_t selector, const std::string& text);
    template <typename T>
    void setValue(AudioObjectID object, uint32_t selector, const T& value)
    {
        Property p;
        p.bytes.resize(sizeof value);
        std::memcpy(p.bytes.data(), &value, sizeof value);
        set(object, selector, platform::kAudioObjectPropertyScopeGlobal, p);
    }
    // A default output ("speakers", device 7) that can be tapped: float stereo at 48 kHz.
    void scriptTappableOutput();
    // An input device with a name, a UID and one interleaved buffer of `channels`.
    void addInputDevice(AudioObjectID id, const std::string& uid, const std::string& name, uint32_t channels);

    // Statuses and IDs of the creating calls.
    OSStatus createTapStatus = platform::noErr;
    OSStatus createAggregateStatus = platform::noErr;
    OSStatus createIOProcStatus = platform::noErr;
    OSStatus startStatus = platform::noErr;
    AudioObjectID tapID = 100;
    AudioObjectID aggregateID = 200;
    platform::AudioDeviceIOProcID procID = 300;

    // What the calls were given.
    std::vector<std::string> calls;
    std::vector<platform::TapDescription> taps;
    std::vector<platform::AggregateDeviceDescription> aggregates;
    platform::AudioDeviceIOBlock ioBlock;
    std::string ioQueueLabel;
    struct Listener {
        uint32_t selector;
        platform::AudioObjectPropertyListenerBlock block;
    };
    std::map<platform::PropertyListenerID, Listener> listeners;
    // Runs every listener of `selector` ("dOut", "dev#"), as the layer would on the main queue.
    void fire(uint32_t selector);
    size_t listening(uint32_t selector) const;

    OSStatus getPropertyDataSize(AudioObjectID object, const platform::AudioObjectPropertyAddress& address,
                                 uint32_t& size) override;
    OSStatus getPropertyData(AudioObjectID object, const platform::AudioObjectPropertyAddress& address,
                             uint32_t& size, void* data) override;
    OSStatus createProcessTap(const platform::TapDescription& description, AudioObjectID& id) override;
    OSStatus destroyProcessTap(AudioObjectID id) override;
    OSStatus createAggregateDevice(const platform::AggregateDeviceDescription& description,
                                   AudioObjectID& id) override;
    OSStatus destroyAggregateDevice(AudioObjectID id) override;
    OSStatus createIOProcID(AudioObjectID device, platform::SerialQueue& queue, platform::AudioDeviceIOBlock block,
                            platform::AudioDeviceIOProcID& id) override;
    OSStatus destroyIOProcID(AudioObjectID device, platform::AudioDeviceIOProcID id) override;
    OSStatus deviceStart(AudioObjectID device, platform::AudioDeviceIOProcID id) override;
    OSStatus deviceStop(AudioObjectID device, platform::AudioDeviceIOProcID id) override;
    OSStatus addPropertyListener(AudioObjectID object, const platform::AudioObjectPropertyAddress& address,
                                 platform::AudioObjectPropertyListenerBlock block,
                                 platform::PropertyListenerID& id) override;
    OSStatus removePropertyListener(AudioObjectID object, const platform::AudioObjectPropertyAddress& address,
                                    platform::PropertyListenerID id) override;

private:
    const Property* find(AudioObjectID object, const platform::AudioObjectPropertyAddress& address) const;
    std::map<std::tuple<AudioObjectID, uint32_t, uint32_t>, Property> properties;
    platform::PropertyListenerID nextListener = 1;
};

// "dev#" for a four-character code.
std::string codeString(uint32_t code);
