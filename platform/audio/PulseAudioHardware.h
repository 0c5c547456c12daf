#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
// Process objects are the server's playback streams (sink inputs), one per stream, not per
// process: an application playing three streams has three. A process object's name is the
// stream's application.name (its program's file name where it gives none), its media name
// the stream's media.name, its device the sink it plays to, and it runs its output unless it
// is paused (corked). A tap of one process object records that stream alone: its audio after
// its own volume and mute, before the sink's volume (PulseAudio's monitor of a single sink
// input). An aggregate device around such a tap records the stream from the sink it plays
// to when the IO proc starts; the server ends that recording when the stream ends or moves,
// so a moved stream is recorded again by a new tap. A tap of more than one process, and one
// of the default mix that leaves processes out, are refused: the server records one stream
// at a time, and the system mixes.
//
// An aggregate device's nominal sample rate is settable before its IO proc starts: the
// server then converts what it records to that rate.
//
// IO procs created with the same serial queue share one connection and thread, so their
// callbacks never overlap, and SerialQueue::sync keeps work apart from all of them.
//
// Failure statuses: kAudioHardwareNotRunningError when there is no server or it does not
// answer in time; kAudioHardwareBadObjectError for an unknown object or IO proc;
// kAudioHardwareUnknownPropertyError for a property the object lacks;
// kAudioHardwareBadPropertySizeError when the caller's room is too small;
// kAudioHardwareBadDeviceError when a device is gone or cannot be recorded;
// kAudioHardwareIllegalOperationError for a request that makes no sense in the object's
// state (an aggregate without a known tap, an IO proc started twice).
//
// Listeners (on the system object): the default output device, the device list
// (kAudioHardwarePropertyDevices: a sink or source came or went, or the server was lost or
// answered again), and the process objects (kAudioHardwarePropertyProcessObjectList: a
// playback stream started, ended or changed: moved, paused, resumed, renamed, its volume;
// PipeWire reports some changes in more than one step). While any listener exists, a lost
// server is looked for again with a bounded back-off.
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
        uint32_t index = 0;
        std::string name;
        std::string description;
        std::string monitorSource;  // sinks only
        uint32_t channels = 0;
        uint32_t rate = 0;
    };
    // A playback stream (sink input).
    struct Stream {
        uint32_t index = 0;
        std::string application;  // application.name, else application.process.binary
        std::string media;        // media.name
        uint32_t sink = 0;        // the sink's index
        bool corked = false;
    };
    struct ServerState {
        std::string defaultSink;
        std::vector<Device> sinks;
        std::vector<Device> sources;
        std::vector<Stream> streams;  // only when asked for
    };

private:
    enum class Kind { sink, source, tap, aggregate, stream };
    struct Tap {
        std::string uuid;
        std::string sink;  // the default sink, or the stream's, when the tap was made
        uint32_t rate = 0;
        std::optional<uint32_t> stream;  // the one playback stream tapped; none: the default mix
    };
    struct Aggregate {
        std::string uid;
        std::string name;
        std::string mainSubDevice;
        std::vector<std::string> taps;  // UUIDs
        uint32_t rate = 0;              // set by the caller; 0: the main sub-device's
    };
    struct QueueThread;
    struct IOProc {
        AudioObjectID device = 0;
        std::shared_ptr<QueueThread> thread;  // shared with the queue's other IO procs
        bool userInteractive = false;
        AudioDeviceIOBlock block;
        AudioBufferList input{};  // handed to the block; points into the server's memory
        std::unique_ptr<PulseCaptureStream> stream;
    };
    struct Value;
    struct Listeners;

    // The server's state; its playback streams too when `streams`.
    OSStatus fetch(ServerState& state, bool streams = false);
    OSStatus lookupStream(uint32_t index, const AudioObjectPropertyAddress& address, Value& value);
    OSStatus createStreamTap(const TapDescription& description, AudioObjectID& tapID);
    std::shared_ptr<QueueThread> threadFor(SerialQueue& queue);  // mutex_ held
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
