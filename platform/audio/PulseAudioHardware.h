#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/PulseCaptureStream.h"
#include "platform/audio/PulseConnection.h"

namespace platform {

// The audio hardware layer on a PulseAudio (or PipeWire-pulse) server.
//
// Devices are the server's sinks (output only) and sources (input, monitors included).
// A device's UID is its server name, its name the server's description; the default output
// device is the default sink. Object IDs are handed out per (kind, name) and stay the same
// for as long as this object lives. A process tap stands for the default sink's monitor;
// an aggregate device's IO proc records float32 stereo from its main sub-device's monitor.
//
// Failure statuses: kAudioHardwareNotRunningError when there is no server or it does not
// answer in time; kAudioHardwareBadObjectError for an unknown object or IO proc;
// kAudioHardwareUnknownPropertyError for a property the object lacks;
// kAudioHardwareBadPropertySizeError when the caller's room is too small;
// kAudioHardwareBadDeviceError when a device is gone or cannot be recorded;
// kAudioHardwareIllegalOperationError for a request that makes no sense in the object's
// state (an aggregate without a known tap, an IO proc started twice).
//
// Listeners (on the system object): the default output device, and the device list
// (kAudioHardwarePropertyDevices: a sink or source came or went, or the server was lost or
// answered again). While any listener exists, a lost server is looked for again with a
// bounded back-off.
class PulseAudioHardware : public AudioHardware {
public:
    // `server` empty: libpulse's default (PULSE_SERVER, then the session's server).
    explicit PulseAudioHardware(std::string server = {});
    ~PulseAudioHardware() override;

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 uint32_t& size) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t size,
                             const void* data) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address, uint32_t& size,
                             void* data) override;
    OSStatus createProcessTap(const TapDescription& description, AudioObjectID& tapID) override;
    OSStatus destroyProcessTap(AudioObjectID tapID) override;
    OSStatus createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& deviceID) override;
    OSStatus destroyAggregateDevice(AudioObjectID deviceID) override;
    OSStatus createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                            AudioDeviceIOProcID& procID) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 AudioObjectPropertyListenerBlock block, PropertyListenerID& listenerID) override;
    OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    PropertyListenerID listenerID) override;

    const std::string& server() const { return server_; }
    // How many times the control connection has tried to reach the server (diagnostics).
    int connectionAttempts() const { return control.attempts(); }

    // What the server reports, read fresh on every call.
    struct Device {
        bool isSink = false;
        std::string name;
        std::string description;
        std::string monitorSource;  // sinks only
        uint32_t channels = 0;
        uint32_t rate = 0;
    };
    struct ServerState {
        std::string defaultSink;
        std::vector<Device> sinks;
        std::vector<Device> sources;
    };

private:
    enum class Kind { sink, source, tap, aggregate };
    struct Tap {
        std::string uuid;
        std::string sink;  // the default sink when the tap was made
        uint32_t rate = 0;
    };
    struct Aggregate {
        std::string uid;
        std::string name;
        std::string mainSubDevice;
    };
    struct IOProc {
        AudioObjectID device = 0;
        std::string threadName;
        bool userInteractive = false;
        AudioDeviceIOBlock block;
        AudioBufferList input{};  // handed to the block; points into the server's memory
        std::unique_ptr<PulseCaptureStream> stream;
    };
    struct Value;
    struct Listeners;

    OSStatus fetch(ServerState& state);
    OSStatus lookup(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus lookupDevice(const std::string& name, bool isSink, const AudioObjectPropertyAddress& address,
                          Value& value);
    AudioObjectID idFor(Kind kind, const std::string& name);  // mutex_ held
    void watchServerLocked();                                   // loop locked
    void scheduleReconnectLocked();                             // loop locked
    static void serverInfoArrived(pa_context* context, const pa_server_info* info, void* self);

    const std::string server_;
    PulseConnection control;

    std::mutex mutex_;  // guards everything below but the listeners
    std::map<std::pair<Kind, std::string>, AudioObjectID> ids;
    std::map<AudioObjectID, std::pair<Kind, std::string>> objects;
    AudioObjectID nextID = 64;
    std::map<AudioObjectID, Tap> taps;
    std::map<AudioObjectID, Aggregate> aggregates;
    std::map<AudioDeviceIOProcID, std::unique_ptr<IOProc>> procs;
    AudioDeviceIOProcID nextProcID = 1;

    std::shared_ptr<Listeners> listeners;
    // The default sink as last seen by the control connection's subscription, and the one
    // pending reconnection with its delay (loop thread).
    std::string seenDefaultSink;
    bool seenAny = false;
    bool lostSinceSeen = false;
    pa_time_event* reconnectTimer = nullptr;
    double reconnectDelay = 0.25;
};

}  // namespace platform
