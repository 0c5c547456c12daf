#pragma once

#include <functional>
#include <memory>

#include "platform/audio/AggregateDeviceDescription.h"
#include "platform/audio/CoreAudioTypes.h"
#include "platform/audio/SerialQueue.h"
#include "platform/audio/TapDescription.h"

namespace platform {

// Called for every IO cycle of a device with its input buffers, on the thread of the
// serial queue the IO proc was created with.
using AudioDeviceIOBlock = std::function<void(const AudioBufferList& inputData)>;

// Called on the main queue when a listened-to property changes.
using AudioObjectPropertyListenerBlock = std::function<void()>;

// The audio hardware layer: objects (the system object, devices, process taps, aggregate
// devices) with properties, and the calls that create, run and destroy them. Every call
// answers with a status, noErr or a four-character failure code, and returns promptly.
class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    // The process-wide instance. The real one talks to the PulseAudio server.
    static AudioHardware& shared();
    // Replaces the process-wide instance (tests); nullptr brings back the real one.
    static void setShared(std::shared_ptr<AudioHardware> hardware);

    // Property reads. `size` is the data size in bytes: on input the room at `data`, on
    // output what was written. A string property writes one StringRef the caller releases.
    virtual OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         uint32_t& size) = 0;
    virtual OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                     uint32_t& size, void* data) = 0;
    // Property writes, `size` bytes at `data`. Settable: kAudioDevicePropertyBufferFrameSize.
    virtual OSStatus setPropertyData(AudioObjectID, const AudioObjectPropertyAddress&, uint32_t, const void*)
    {
        return kAudioHardwareUnknownPropertyError;
    }

    virtual OSStatus createProcessTap(const TapDescription& description, AudioObjectID& tapID) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tapID) = 0;

    virtual OSStatus createAggregateDevice(const AggregateDeviceDescription& description,
                                           AudioObjectID& deviceID) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID deviceID) = 0;

    virtual OSStatus createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                    AudioDeviceIOProcID& procID) = 0;
    virtual OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    virtual OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID procID) = 0;

    virtual OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         AudioObjectPropertyListenerBlock block, PropertyListenerID& listenerID) = 0;
    virtual OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            PropertyListenerID listenerID) = 0;
};

// Input channels a device's input stream layout lists; 0 when it has none or cannot be read.
uint32_t inputChannelCount(AudioHardware& hardware, AudioObjectID device);

}  // namespace platform
