/*
 * Answers queries about audio objects by asking the sound server afresh for its sinks, sources and
 * playback streams, while taps, aggregate devices, IO procs and the numbers given to names are
 * kept here under mutex_. A recording is built in steps: a tap, an aggregate device naming it, an
 * IO proc on that device, then a start that turns the device into a source name and opens a record
 * stream. Queries and change events use the control connection, recordings the connection of their
 * queue. mutex_ is released before each wait for the server. Listeners are called through the main
 * queue.
 */
#include "platform/audio/PulseAudioHardware.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioFailure.h"
#include "platform/audio/StringRef.h"
#include "platform/ui/MainQueue.h"

namespace platform {

namespace {

constexpr const char* controlThreadName = "sonvale.pulse";
constexpr double firstReconnectDelay = 0.25;
constexpr double lastReconnectDelay = 0.5;

// The result points into the vector, so the caller keeps the list it came from alive and unchanged
// while using it. No match gives null.
const PulseAudioHardware::Device* find(const std::vector<PulseAudioHardware::Device>& devices, const std::string& name)
{
    const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.name == name; });
    return it == devices.end() ? nullptr : &*it;
}

}  // namespace

// A property's value before it is written into the caller's memory.
struct PulseAudioHardware::Value {
    // Tells which of the fields below holds the answer; the others keep their defaults. size() and
    // write() both switch on it, so a new kind needs a case in each.
    enum class Type { objects, object, string, number, format, layout } type = Type::object;
    std::vector<AudioObjectID> objectList;
    AudioObjectID object = 0;
    std::string text;
    double number = 0.0;
    AudioStreamBasicDescription format{};
    std::vector<uint32_t> bufferChannels;  // one entry per buffer of a stream layout

    // The bytes a caller must provide. A string counts as one StringRef however long its text is,
    // and an empty object list is 0 bytes.
    uint32_t size() const
    {
        switch (type) {
        case Type::objects: return static_cast<uint32_t>(objectList.size() * sizeof(AudioObjectID));
        case Type::object: return sizeof(AudioObjectID);
        case Type::string: return sizeof(StringRef);
        case Type::number: return sizeof(double);
        case Type::format: return sizeof(AudioStreamBasicDescription);
        case Type::layout: return static_cast<uint32_t>(audioBufferListSize(static_cast<uint32_t>(bufferChannels.size())));
        }
        return 0;
    }

    // Writes into `room` bytes at `data`; a list writes as many entries as fit.
    OSStatus write(void* data, uint32_t& room) const
    {
        // Lists skip the size check below because the size and the data are asked for in two
        // calls, each with its own fetch, and a device may appear between them. With three IDs and
        // room for two, two are written and room is set to their size; if the list shrank, room
        // tells the caller that too.
        if (type == Type::objects) {
            const size_t count = std::min<size_t>(objectList.size(), room / sizeof(AudioObjectID));
            std::memcpy(data, objectList.data(), count * sizeof(AudioObjectID));
            room = static_cast<uint32_t>(count * sizeof(AudioObjectID));
            return noErr;
        }
        // Anything but a list is written whole or not at all: on this error neither data nor room
        // has been touched.
        if (room < size())
            return kAudioHardwareBadPropertySizeError;
        // A larger buffer is accepted, and room then reports the bytes really used.
        room = size();
        switch (type) {
        // Lists have returned above; the case is here so that the switch names each type.
        case Type::objects: break;
        case Type::object: std::memcpy(data, &object, sizeof object); break;
        case Type::string: {
            const StringRef string = makeStringRef(text);
            std::memcpy(data, &string, sizeof string);
            break;
        }
        case Type::number: std::memcpy(data, &number, sizeof number); break;
        case Type::format: std::memcpy(data, &format, sizeof format); break;
        case Type::layout: {
            // Zeroing first leaves the data pointers null and the byte counts 0, since a layout
            // describes channels and carries no samples. It has to precede the buffer count, which
            // it would otherwise wipe.
            std::memset(data, 0, room);
            auto* list = static_cast<AudioBufferList*>(data);
            list->mNumberBuffers = static_cast<uint32_t>(bufferChannels.size());
            for (uint32_t i = 0; i < list->mNumberBuffers; ++i)
                const_cast<AudioBuffer&>(bufferAt(*list, i)).mNumberChannels = bufferChannels[i];
            break;
        }
        }
        return noErr;
    }
};

// The thread of a serial queue: one connection of its own, whose loop runs the callbacks of
// every IO proc created on the queue, under its lock.
struct PulseAudioHardware::QueueThread : SerialQueue::Thread {
    // The connection is built from this->server because the parameter of the same name has been
    // moved from by then. That relies on server being declared before connection, as members are
    // initialised in order of declaration.
    QueueThread(std::string server, const std::string& label)
        : server(std::move(server)), connection(std::make_shared<PulseConnection>(this->server, label))
    {
    }
    // Holding the loop's lock keeps the IO callbacks of this queue from running while work runs,
    // so the two behave like two blocks of one serial queue.
    void exclusive(const std::function<void()>& work) override
    {
        PulseConnection::Lock lock(*connection);
        work();
    }
    // Compared in threadFor() to tell whether a queue's thread already talks to the server that is
    // wanted.
    const std::string server;
    const std::shared_ptr<PulseConnection> connection;
};

// Listeners of the default output device, the device list and the process objects. Shared
// with the calls posted to the main queue, which run a block only if it is still registered
// by then.
struct PulseAudioHardware::Listeners {
    struct Entry {
        uint32_t selector;
        AudioObjectPropertyListenerBlock block;
    };
    // Guards entries and nextID. It is taken while the control loop's lock is held, in
    // scheduleReconnectLocked(), so code holding this mutex must not go on to take that lock.
    std::mutex mutex;
    std::map<PropertyListenerID, Entry> entries;
    // Numbers count up and are not handed out again, so a call still queued for a removed listener
    // finds no entry instead of a newer listener's block.
    PropertyListenerID nextID = 1;

    bool empty()
    {
        std::lock_guard guard(mutex);
        return entries.empty();
    }

    // Works in two steps: the matching IDs are collected under the mutex, then one call per ID is
    // posted to the main queue. It can therefore be used from the control thread without running a
    // listener's code there.
    static void fire(const std::shared_ptr<Listeners>& self, uint32_t selector)
    {
        std::vector<PropertyListenerID> registered;
        {
            std::lock_guard guard(self->mutex);
            for (const auto& [id, entry] : self->entries)
                if (entry.selector == selector)
                    registered.push_back(id);
        }
        // A weak reference, so that queued calls do not keep the listeners alive once the hardware
        // object is gone; such calls then do nothing.
        const std::weak_ptr<Listeners> weak = self;
        for (PropertyListenerID id : registered) {
            MainQueue::async([weak, id] {
                const std::shared_ptr<Listeners> alive = weak.lock();
                if (!alive)
                    return;
                // Copied out and run after the mutex is released, so a listener can add or remove
                // listeners, itself included, without deadlocking.
                AudioObjectPropertyListenerBlock block;
                {
                    std::lock_guard guard(alive->mutex);
                    const auto it = alive->entries.find(id);
                    if (it == alive->entries.end())
                        return;
                    block = it->second.block;
                }
                block();
            });
        }
    }
};

PulseAudioHardware::PulseAudioHardware(std::string server)
    : server_(std::move(server)), control(server_, controlThreadName), listeners(std::make_shared<Listeners>())
{
    // The callbacks are set under the loop's lock because the control thread is the one that calls
    // them. They hold a plain this, which is why the destructor shuts the control connection down
    // before the fields go.
    PulseConnection::Lock lock(control);
    control.onReady = [this] {
        // The next loss starts again from the short pause. A subscription belongs to one context,
        // so it has to be made anew each time a connection becomes ready.
        reconnectDelay = firstReconnectDelay;
        watchServerLocked();
    };
    control.onLost = [this](bool wasReady) {
        // A failed attempt also arrives here, with wasReady false. It changes nothing a listener
        // could see, so it just leads to the next attempt.
        if (wasReady) {
            lostSinceSeen = true;
            Listeners::fire(listeners, kAudioHardwarePropertyDevices);  // none are reachable now
        }
        scheduleReconnectLocked();
    };
}

// While someone listens, a lost server is looked for again, one attempt at a time, after
// a pause that doubles from a quarter of a second up to half a second: cheap while the server
// is down (an attempt on a missing socket costs microseconds), and capture resumes within a
// second of it answering again even on a busy machine, where connecting and starting the
// source take a few hundred milliseconds more.
void PulseAudioHardware::scheduleReconnectLocked()
{
    // A timer that is set means an attempt is already due. Without listeners none is needed, as
    // the next fetch() connects on demand through ensureReady().
    if (reconnectTimer || listeners->empty())
        return;
    // The caller holds the loop's lock, which the main loop API requires from outside its own
    // thread.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(control.loop());
    timeval when{};
    // The delay is in seconds and the library counts in microseconds: 0.25 becomes 250000.
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(reconnectDelay * PA_USEC_PER_SEC));
    // Sets the pause after this one: 0.25 gives 0.5, and from then on min(1.0, 0.5) keeps it at
    // 0.5 until onReady resets it.
    reconnectDelay = std::min(reconnectDelay * 2.0, lastReconnectDelay);
    reconnectTimer = api->time_new(
        api, &when,
        [](pa_mainloop_api* a, pa_time_event* event, const timeval*, void* userdata) {
            // The event is freed and the pointer cleared before connecting, because a failure
            // inside connectInBackground() comes back through onLost to scheduleReconnectLocked(),
            // which would set no new timer while the old pointer stood.
            a->time_free(event);
            auto* self = static_cast<PulseAudioHardware*>(userdata);
            self->reconnectTimer = nullptr;
            // A failure, inside this call or later, reports itself through onLost, which
            // schedules the next attempt.
            if (!self->control.connectInBackground())
                self->scheduleReconnectLocked();
        },
        this);
}

PulseAudioHardware::~PulseAudioHardware()
{
    // The IO procs are moved out under the mutex and destroyed after it is released, so an IO
    // block that is waiting for mutex_ at that moment can get it and finish while its stream is
    // being stopped.
    std::map<AudioDeviceIOProcID, std::unique_ptr<IOProc>> running;
    {
        std::lock_guard guard(mutex_);
        running.swap(procs);
    }
    running.clear();  // stops every stream
    // Nothing on the control thread may run once the fields it uses start to go.
    control.shutdown();
}

// ---- Server state -------------------------------------------------------------------

namespace {

// Shared between fetch(), on whose stack it lives, and the reply callbacks on the control thread.
// pending counts the queries still open, and failed stays set once one of them has failed.
struct FetchRequest {
    PulseAudioHardware::ServerState* state;
    PulseConnection* connection;
    int pending = 0;
    bool failed = false;

    // Called once per query, from its last callback. The fields change under the connection's
    // mutex, the one fetch() holds when it reads the outcome, and notify() then wakes the wait so
    // that it tests the count again.
    void finishOne(bool ok)
    {
        {
            std::lock_guard guard(connection->mutex());
            failed = failed || !ok;
            pending -= 1;
        }
        connection->notify();
    }
};

// A template because the sink and source structures are separate types whose fields used here have
// the same names. monitorSource stays empty; the sink callback fills it in.
template <typename Info>
PulseAudioHardware::Device deviceFrom(const Info& info, bool isSink)
{
    PulseAudioHardware::Device d;
    d.isSink = isSink;
    d.index = info.index;
    d.name = info.name ? info.name : "";
    // A device without a description shows its name, and one without either shows an empty text.
    d.description = info.description ? info.description : d.name;
    d.channels = info.sample_spec.channels;
    d.rate = info.sample_spec.rate;
    return d;
}

// What a playback stream calls its application: its name, or its program's.
std::string applicationOf(const pa_sink_input_info& info)
{
    // Tried in order of preference. An empty value counts as missing, so an empty application name
    // with the binary "player" gives "player".
    for (const char* key : {PA_PROP_APPLICATION_NAME, PA_PROP_APPLICATION_PROCESS_BINARY}) {
        const char* value = info.proplist ? pa_proplist_gets(info.proplist, key) : nullptr;
        if (value && *value)
            return value;
    }
    // Empty tells lookupStream() to refuse the name property.
    return {};
}

}  // namespace

// Sends its queries together, waits once for all of them, then releases the operations. It blocks
// the caller, so mutex_ must not be held around it. On an error the state may be partly filled and
// is not to be used.
OSStatus PulseAudioHardware::fetch(ServerState& state, bool streams)
{
    const OSStatus connected = control.ensureReady();
    if (connected != noErr)
        return connected;

    // The stream list is requested just by callers that need it; the server info, sinks and
    // sources are fetched each time.
    const int asked = streams ? 4 : 3;
    FetchRequest request{&state, &control};
    // Set in full before the first query goes out, so an early reply cannot bring the count to
    // zero while others are still to be sent.
    request.pending = asked;
    pa_operation* operations[4] = {};
    {
        // No callback can run while the loop's lock is held, so the replies start to arrive after
        // the operations have been recorded and the missing ones counted off.
        PulseConnection::Lock lock(control);
        pa_context* context = control.context();
        // The connection can drop between ensureReady() and this lock. No operation exists yet, so
        // there is nothing to release.
        if (!control.isReady())
            return kAudioHardwareNotRunningError;
        operations[0] = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* r = static_cast<FetchRequest*>(userdata);
                // A server without a default sink still counts as an answer; defaultSink then
                // stays empty.
                if (info && info->default_sink_name)
                    r->state->defaultSink = info->default_sink_name;
                r->finishOne(info != nullptr);
            },
            &request);
        operations[1] = pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                auto* r = static_cast<FetchRequest*>(userdata);
                // List callbacks get eol 0 for an entry, a positive value at the end and a
                // negative one on error, and info is valid just for an entry. Two sinks make three
                // calls, 0, 0 and 1, of which the last closes the query.
                if (eol != 0)
                    return r->finishOne(eol > 0);
                Device d = deviceFrom(*info, true);
                // The monitor is the source that carries what the sink plays; deviceStart()
                // records from it.
                d.monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
                r->state->sinks.push_back(std::move(d));
            },
            &request);
        operations[2] = pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* r = static_cast<FetchRequest*>(userdata);
                if (eol != 0)
                    return r->finishOne(eol > 0);
                r->state->sources.push_back(deviceFrom(*info, false));
            },
            &request);
        if (streams)
            operations[3] = pa_context_get_sink_input_info_list(
                context,
                [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                    auto* r = static_cast<FetchRequest*>(userdata);
                    if (eol != 0)
                        return r->finishOne(eol > 0);
                    // The text belongs to the property list, which the library keeps just for the
                    // length of the callback.
                    const char* media = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME) : nullptr;
                    r->state->streams.push_back(
                        {info->index, applicationOf(*info), media ? media : "", info->sink, info->corked != 0});
                },
                &request);
        for (int i = 0; i < asked; ++i) {
            // A query that could not be sent will bring no callback, so it is counted off here;
            // otherwise pending could not reach zero. The loop's lock is taken before the
            // connection's mutex, in the same order as when a callback calls finishOne().
            if (!operations[i]) {
                std::lock_guard guard(control.mutex());
                request.failed = true;
                request.pending -= 1;
            }
        }
    }

    // Waits without the loop's lock, which the callbacks need in order to run. A connection that
    // ends stops the wait too, as its open queries will not be answered.
    const bool answered = control.waitFor([&] { return request.pending == 0 || control.endedLocked(); });
    PulseConnection::Lock lock(control);
    for (pa_operation* operation : operations) {
        if (!operation)
            continue;
        // A query still open would later write into request and state, which are gone once this
        // function returns. Cancelling under the loop's lock rules that out.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    // Neither the replies nor an end of the connection came, so the connection itself is given up.
    // This comes after the operations are released, while the lock is still held.
    if (!answered) {
        control.giveUpLocked();
        return kAudioHardwareNotRunningError;
    }
    std::lock_guard guard(control.mutex());
    // Both tests are needed: if the connection ends after two of three replies, pending is 1 and
    // failed may be false. A partial answer is treated as no answer.
    if (request.pending != 0 || request.failed)
        return kAudioHardwareNotRunningError;
    return noErr;
}

// Gives the same number for the same kind and name, making one at first sight; the caller holds
// mutex_. The kind is part of the key because a sink and a source may share a name. Sinks, sources
// and streams are not removed, so a device plugged in again gets its old number, while a tap
// destroyed and made again gets a new one.
AudioObjectID PulseAudioHardware::idFor(Kind kind, const std::string& name)
{
    const auto key = std::make_pair(kind, name);
    const auto it = ids.find(key);
    if (it != ids.end())
        return it->second;
    const AudioObjectID id = nextID++;
    // The two maps are inverses of each other and change together: ids finds the number for a
    // name, objects the name for a number.
    ids.emplace(key, id);
    objects.emplace(id, key);
    return id;
}

// ---- Properties ---------------------------------------------------------------------

OSStatus PulseAudioHardware::lookup(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value)
{
    // The selector is checked before the fetch, so an unknown property is refused without asking
    // the server.
    if (object == kAudioObjectSystemObject) {
        if (address.mSelector != kAudioHardwarePropertyDevices &&
            address.mSelector != kAudioHardwarePropertyDefaultOutputDevice &&
            address.mSelector != kAudioHardwarePropertyProcessObjectList)
            return kAudioHardwareUnknownPropertyError;
        const bool streams = address.mSelector == kAudioHardwarePropertyProcessObjectList;
        ServerState state;
        if (const OSStatus status = fetch(state, streams); status != noErr)
            return status;
        // Taken after the fetch, for idFor().
        std::lock_guard guard(mutex_);
        if (streams) {
            value.type = Value::Type::objects;
            for (const Stream& stream : state.streams)
                value.objectList.push_back(idFor(Kind::stream, std::to_string(stream.index)));
        } else if (address.mSelector == kAudioHardwarePropertyDevices) {
            value.type = Value::Type::objects;
            // Sinks come first, then sources, among which PulseAudio also lists the sinks'
            // monitors. Taps and aggregate devices are not in the list.
            for (const Device& d : state.sinks)
                value.objectList.push_back(idFor(Kind::sink, d.name));
            for (const Device& d : state.sources)
                value.objectList.push_back(idFor(Kind::source, d.name));
        } else {
            // No default sink: the unknown object, as for a system without output.
            value.type = Value::Type::object;
            value.object = find(state.sinks, state.defaultSink) ? idFor(Kind::sink, state.defaultSink) : kAudioObjectUnknown;
        }
        return noErr;
    }

    // Copied out of the map so that the lock can be released before the server is asked. Taps and
    // most aggregate properties are answered inside the block, from what is stored here.
    std::pair<Kind, std::string> key;
    {
        std::lock_guard guard(mutex_);
        const auto it = objects.find(object);
        if (it == objects.end())
            return kAudioHardwareBadObjectError;
        key = it->second;
        if (key.first == Kind::tap) {
            // at() finds the entry because objects and taps gain and lose a tap under one hold of
            // mutex_. The same goes for aggregates below.
            const Tap& tap = taps.at(object);
            switch (address.mSelector) {
            case kAudioTapPropertyFormat:
                value.type = Value::Type::format;
                // Two channels of 32-bit floats: 2 x 4 bytes make 8 per frame, and with one frame
                // per packet also 8 per packet. This matches the two interleaved channels
                // deviceStart() asks for. The rate is the sink's at the time the tap was made.
                value.format = {static_cast<double>(tap.rate), kAudioFormatLinearPCM,
                                kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
                return noErr;
            case kAudioDevicePropertyDeviceUID:
                value.type = Value::Type::string;
                value.text = tap.uuid;
                return noErr;
            default: return kAudioHardwareUnknownPropertyError;
            }
        }
        if (key.first == Kind::aggregate) {
            const Aggregate& aggregate = aggregates.at(object);
            if (address.mSelector == kAudioDevicePropertyDeviceUID || address.mSelector == kAudioObjectPropertyName) {
                value.type = Value::Type::string;
                value.text = address.mSelector == kAudioDevicePropertyDeviceUID ? aggregate.uid : aggregate.name;
                return noErr;
            }
            if (address.mSelector == kAudioDevicePropertyDeviceIsRunning) {
                // Running while an IO proc records and the server has not suspended the output.
                const bool running = std::any_of(procs.begin(), procs.end(), [&](const auto& p) {
                    return p.second->device == object && p.second->stream && !p.second->stream->suspended();
                });
                value.type = Value::Type::number;
                value.number = running ? 1.0 : 0.0;
                return noErr;
            }
            if (address.mSelector != kAudioDevicePropertyNominalSampleRate)
                return kAudioHardwareUnknownPropertyError;
            // 0 means no rate was set. An aggregate over a 48000 Hz sink reports 48000 through the
            // lookup below; once set to 16000 it reports 16000 from here.
            if (aggregate.rate != 0) {
                value.type = Value::Type::number;
                value.number = aggregate.rate;
                return noErr;
            }
            key = {Kind::sink, aggregate.mainSubDevice};  // its rate is its main sub-device's
        }
    }
    // The conversion works because a stream's name is its index written with std::to_string().
    if (key.first == Kind::stream)
        return lookupStream(static_cast<uint32_t>(std::stoul(key.second)), address, value);
    return lookupDevice(key.second, key.first == Kind::sink, address, value);
}

// Looks the device up by name, not by index: the server numbers its devices anew when they are
// reloaded, while the name is what the object number stands for.
OSStatus PulseAudioHardware::lookupDevice(const std::string& name, bool isSink,
                                          const AudioObjectPropertyAddress& address, Value& value)
{
    ServerState state;
    if (const OSStatus status = fetch(state); status != noErr)
        return status;
    const Device* device = find(isSink ? state.sinks : state.sources, name);
    if (!device)
        return kAudioHardwareBadDeviceError;  // unplugged or unloaded since it was listed
    switch (address.mSelector) {
    case kAudioDevicePropertyDeviceUID:
    case kAudioObjectPropertyName:
        value.type = Value::Type::string;
        // The UID is the server's name, which other calls accept as a device's identity; the
        // readable name is the description.
        value.text = address.mSelector == kAudioDevicePropertyDeviceUID ? device->name : device->description;
        return noErr;
    case kAudioDevicePropertyNominalSampleRate:
        value.type = Value::Type::number;
        value.number = device->rate;
        return noErr;
    case kAudioDevicePropertyStreamConfiguration: {
        // One interleaved buffer in the direction the device has; none in the other.
        const bool input = address.mScope == kAudioObjectPropertyScopeInput;
        if (!input && address.mScope != kAudioObjectPropertyScopeOutput)
            return kAudioHardwareUnknownPropertyError;
        value.type = Value::Type::layout;
        // True when the question fits the device: a sink asked for output (false, true) or a
        // source asked for input (true, false). A sink asked for input (true, true) gives a list
        // without buffers and still succeeds.
        if (input != isSink)
            value.bufferChannels.push_back(device->channels);
        return noErr;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

// A stream is known by its index alone, so it is searched for in a fresh list at each question,
// and its state is that of this moment.
OSStatus PulseAudioHardware::lookupStream(uint32_t index, const AudioObjectPropertyAddress& address, Value& value)
{
    ServerState state;
    if (const OSStatus status = fetch(state, true); status != noErr)
        return status;
    const auto stream =
        std::find_if(state.streams.begin(), state.streams.end(), [&](const Stream& s) { return s.index == index; });
    if (stream == state.streams.end())
        return kAudioHardwareBadObjectError;  // ended since it was listed
    switch (address.mSelector) {
    case kAudioObjectPropertyName:
        if (stream->application.empty())
            return kAudioHardwareUnknownPropertyError;  // it does not say whose it is
        value.type = Value::Type::string;
        value.text = stream->application;
        return noErr;
    case kAudioProcessPropertyMediaName:
        value.type = Value::Type::string;
        value.text = stream->media;
        return noErr;
    case kAudioProcessPropertyIsRunningOutput:
        value.type = Value::Type::number;
        // A corked stream is a paused one: it exists but plays nothing.
        value.number = stream->corked ? 0.0 : 1.0;
        return noErr;
    case kAudioProcessPropertyDevices: {
        // None while it is between sinks.
        value.type = Value::Type::objects;
        // The stream names its sink by index while object numbers go by name, so the index is
        // first turned into a sink from the same fetch.
        const auto sink = std::find_if(state.sinks.begin(), state.sinks.end(),
                                       [&](const Device& d) { return d.index == stream->sink; });
        std::lock_guard guard(mutex_);
        if (sink != state.sinks.end())
            value.objectList.push_back(idFor(Kind::sink, sink->name));
        return noErr;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

// Does a full lookup, server included, just to measure the answer. On an error size is left as it
// was.
OSStatus PulseAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                 uint32_t& size)
{
    Value value;
    const OSStatus status = lookup(object, address, value);
    if (status == noErr)
        size = value.size();
    return status;
}

// size is the room at data on the way in and the bytes written on the way out. The answer comes
// from a fetch of its own, so it may differ from the one just measured.
OSStatus PulseAudioHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                             uint32_t& size, void* data)
{
    if (!data)
        return kAudio_ParamError;
    Value value;
    const OSStatus status = lookup(object, address, value);
    return status == noErr ? value.write(data, size) : status;
}

// The two settings act differently: a sample rate is stored with an aggregate device for later
// starts, while a buffer size goes straight to running streams and is not kept here.
OSStatus PulseAudioHardware::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                             uint32_t size, const void* data)
{
    if (address.mSelector == kAudioDevicePropertyNominalSampleRate) {
        // The rate an aggregate device's recording is converted to; from its next start.
        if (!data || size != sizeof(double))
            return kAudio_ParamError;
        double rate = 0.0;
        std::memcpy(&rate, data, sizeof rate);
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(rate >= 1.0 && rate <= PA_RATE_MAX))
            return kAudio_ParamError;
        std::lock_guard guard(mutex_);
        const auto it = aggregates.find(object);
        // Tells an object that exists but is no aggregate device from a number that is unknown.
        if (it == aggregates.end())
            return objects.count(object) ? kAudioHardwareUnknownPropertyError : kAudioHardwareBadObjectError;
        // Rounded to whole hertz, so 44099.6 becomes 44100. The lower limit of 1.0 keeps the
        // result from being 0, which stands for no rate set.
        it->second.rate = static_cast<uint32_t>(std::lround(rate));
        return noErr;
    }
    if (address.mSelector != kAudioDevicePropertyBufferFrameSize)
        return kAudioHardwareUnknownPropertyError;
    if (!data || size != sizeof(uint32_t))
        return kAudio_ParamError;
    uint32_t frames = 0;
    std::memcpy(&frames, data, sizeof frames);
    if (frames == 0)
        return kAudio_ParamError;
    std::lock_guard guard(mutex_);
    if (!objects.count(object))
        return kAudioHardwareBadObjectError;
    // Stays false when no IO proc of the device has a stream, and the call then fails. A caller
    // therefore sets the buffer size after deviceStart(), and again after another start.
    bool running = false;
    for (const auto& [id, proc] : procs) {
        if (proc->device != object || !proc->stream)
            continue;
        proc->stream->setDeliveryFrames(frames);  // the stream's own lock, never the other way round
        running = true;
    }
    return running ? noErr : kAudioHardwareIllegalOperationError;
}

// ---- Taps and aggregate devices -----------------------------------------------------

OSStatus PulseAudioHardware::createProcessTap(const TapDescription& description, AudioObjectID& tapID)
{
    // The uuid identifies the tap: it is its key here and the name by which an aggregate device
    // refers to it.
    if (description.uuid.empty())
        return kAudio_ParamError;
    if (!description.global)
        return createStreamTap(description, tapID);
    if (!description.excludedProcesses.empty())
        return kAudioHardwareIllegalOperationError;  // the server mixes every stream or one
    ServerState state;
    if (const OSStatus status = fetch(state); status != noErr)
        return status;
    // The default sink is looked up once, now; a later change of default does not alter this tap.
    const Device* sink = find(state.sinks, state.defaultSink);
    if (!sink) {  // nothing plays anywhere: no output to tap
        noteServerError(kAudioHardwareBadDeviceError, "the sound server reports no default output");
        return kAudioHardwareBadDeviceError;
    }
    std::lock_guard guard(mutex_);
    tapID = idFor(Kind::tap, description.uuid);
    // A uuid already in use keeps its number and has its tap replaced. The empty last field marks
    // a tap of the whole output, for which deviceStart() records the aggregate's main sub-device.
    taps[tapID] = Tap{description.uuid, sink->name, sink->rate, std::nullopt};
    return noErr;
}

OSStatus PulseAudioHardware::createStreamTap(const TapDescription& description, AudioObjectID& tapID)
{
    if (description.processes.size() != 1)
        return kAudioHardwareIllegalOperationError;  // one stream per recording; the system mixes
    // Kept as text, the form in which the object map stores a stream's index, and compared as text
    // below.
    std::string index;
    {
        std::lock_guard guard(mutex_);
        const auto it = objects.find(description.processes.front());
        if (it == objects.end() || it->second.first != Kind::stream)
            return kAudioHardwareBadObjectError;
        index = it->second.second;
    }
    ServerState state;
    if (const OSStatus status = fetch(state, true); status != noErr)
        return status;
    const auto stream = std::find_if(state.streams.begin(), state.streams.end(),
                                     [&](const Stream& s) { return std::to_string(s.index) == index; });
    // An ended stream is given the end of the sink list, so the single test below covers both a
    // stream that is gone and one that is between sinks.
    const auto sink = stream == state.streams.end()
                          ? state.sinks.end()
                          : std::find_if(state.sinks.begin(), state.sinks.end(),
                                         [&](const Device& d) { return d.index == stream->sink; });
    if (sink == state.sinks.end()) {
        noteServerError(kAudioHardwareBadObjectError, "the stream has ended");
        return kAudioHardwareBadObjectError;
    }
    std::lock_guard guard(mutex_);
    tapID = idFor(Kind::tap, description.uuid);
    // The index is what singles out the recording later. The sink gives the tap its rate;
    // deviceStart() looks up the stream's sink again, as it may have moved by then.
    taps[tapID] = Tap{description.uuid, sink->name, sink->rate, stream->index};
    return noErr;
}

OSStatus PulseAudioHardware::destroyProcessTap(AudioObjectID tapID)
{
    std::lock_guard guard(mutex_);
    const auto it = taps.find(tapID);
    if (it == taps.end())
        return kAudioHardwareBadObjectError;
    // The key is read through the iterator, so the tap's own entry has to go last. Running
    // recordings are not touched.
    ids.erase({Kind::tap, it->second.uuid});
    objects.erase(tapID);
    taps.erase(it);
    return noErr;
}

OSStatus PulseAudioHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                   AudioObjectID& deviceID)
{
    if (description.uid.empty())
        return kAudio_ParamError;
    {
        std::lock_guard guard(mutex_);
        // One known tap is enough. A description without taps is refused, since any_of over an
        // empty list is false. These checks need no server, so they come before the fetch.
        const bool tapKnown = std::any_of(description.taps.begin(), description.taps.end(), [&](const auto& t) {
            return std::any_of(taps.begin(), taps.end(), [&](const auto& known) { return known.second.uuid == t.uid; });
        });
        if (!tapKnown || ids.count({Kind::aggregate, description.uid}))
            return kAudioHardwareIllegalOperationError;
    }
    ServerState state;
    if (const OSStatus status = fetch(state); status != noErr)
        return status;
    // The main sub-device must be a sink's UID; a source's is refused. It supplies the default
    // rate and, unless a single stream is tapped, the sound.
    if (!find(state.sinks, description.mainSubDevice))
        return kAudioHardwareBadDeviceError;
    std::lock_guard guard(mutex_);
    deviceID = idFor(Kind::aggregate, description.uid);
    // The final 0 is the rate, left unset so that the main sub-device's applies.
    Aggregate aggregate{description.uid, description.name, description.mainSubDevice, {}, 0};
    for (const auto& tap : description.taps)
        aggregate.taps.push_back(tap.uid);
    aggregates[deviceID] = std::move(aggregate);
    return noErr;
}

OSStatus PulseAudioHardware::destroyAggregateDevice(AudioObjectID deviceID)
{
    // Declared outside the block that holds the lock, so the IO procs collected here are destroyed
    // when the function returns, with mutex_ already free.
    std::vector<std::unique_ptr<IOProc>> orphans;  // stopped outside the lock, as they go
    {
        std::lock_guard guard(mutex_);
        const auto it = aggregates.find(deviceID);
        if (it == aggregates.end())
            return kAudioHardwareBadObjectError;
        for (auto p = procs.begin(); p != procs.end();) {
            if (p->second->device == deviceID) {
                // The map keeps an empty pointer for a moment until the next line erases the
                // entry; erase() gives the next position, so the loop advances once in either
                // branch.
                orphans.push_back(std::move(p->second));
                p = procs.erase(p);
            } else {
                ++p;
            }
        }
        ids.erase({Kind::aggregate, it->second.uid});
        objects.erase(deviceID);
        aggregates.erase(it);
    }
    return noErr;
}

// ---- IO -----------------------------------------------------------------------------

OSStatus PulseAudioHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                            AudioDeviceIOProcID& procID)
{
    if (!block)
        return kAudio_ParamError;
    std::lock_guard guard(mutex_);
    // A tap cannot be recorded by itself: it needs an aggregate device that names it. Sinks,
    // sources and aggregates are accepted, and so is a stream's number at this point.
    if (!objects.count(device) || taps.count(device))
        return kAudioHardwareBadObjectError;
    // Held by pointer so that its address stays the same as the map changes; the callback made in
    // deviceStart() keeps that address. Nothing is recorded until then.
    auto proc = std::make_unique<IOProc>();
    proc->device = device;
    proc->thread = threadFor(queue);
    proc->userInteractive = queue.qos() == QualityOfService::userInteractive;
    proc->block = std::move(block);
    procID = nextProcID++;
    procs.emplace(procID, std::move(proc));
    return noErr;
}

// The queue keeps the thread, so IO procs created on one queue share a connection and their blocks
// do not overlap. A queue without a thread, with one of another kind or with one for another
// server is given a new one.
std::shared_ptr<PulseAudioHardware::QueueThread> PulseAudioHardware::threadFor(SerialQueue& queue)
{
    auto thread = std::dynamic_pointer_cast<QueueThread>(queue.thread());
    if (!thread || thread->server != server_) {
        thread = std::make_shared<QueueThread>(server_, queue.label());
        queue.setThread(thread);
    }
    return thread;
}

OSStatus PulseAudioHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID)
{
    // The order of these two lines matters: locals are destroyed in reverse, so the guard releases
    // mutex_ first and the stream stops afterwards.
    std::unique_ptr<IOProc> proc;  // its stream stops as it goes, outside the lock
    std::lock_guard guard(mutex_);
    const auto it = procs.find(procID);
    // The device must match too, so a number used with the wrong device destroys nothing.
    if (it == procs.end() || it->second->device != device)
        return kAudioHardwareBadObjectError;
    proc = std::move(it->second);
    procs.erase(it);
    return noErr;
}

// Works in three steps: read what is to be recorded under mutex_, find its source on the server
// without the lock, then start the stream and store it. An error on the way leaves the IO proc
// stopped.
OSStatus PulseAudioHardware::deviceStart(AudioObjectID device, AudioDeviceIOProcID procID)
{
    IOProc* proc = nullptr;
    std::pair<Kind, std::string> key;
    std::optional<uint32_t> tapped;  // the one stream the device's tap records
    uint32_t rate = 0;
    {
        std::lock_guard guard(mutex_);
        const auto it = procs.find(procID);
        if (it == procs.end() || it->second->device != device)
            return kAudioHardwareBadObjectError;
        proc = it->second.get();
        // A stored stream means the IO proc is started; it must be stopped before it can start
        // again.
        if (proc->stream)
            return kAudioHardwareIllegalOperationError;
        key = objects.at(device);
        if (key.first == Kind::aggregate) {
            const Aggregate& aggregate = aggregates.at(device);
            // For the whole output an aggregate device is recorded as its main sub-device. rate
            // stays 0 if none was set.
            key = {Kind::sink, aggregate.mainSubDevice};
            rate = aggregate.rate;
            // Searches for a tap of a single stream among those the aggregate names. If there is
            // none, tapped stays empty and the sub-device is used.
            for (const auto& [id, tap] : taps)
                if (tap.stream && std::count(aggregate.taps.begin(), aggregate.taps.end(), tap.uuid))
                    tapped = tap.stream;
        }
    }

    // What the device hears: a sink's monitor, or the source itself; a tapped stream, from
    // the monitor of the sink it plays to now.
    ServerState state;
    if (const OSStatus status = fetch(state, tapped.has_value()); status != noErr)
        return status;
    const Device* d = nullptr;
    // Follows the stream by index to the sink it plays to at this moment, whatever sink it had
    // when the tap was made.
    if (tapped) {
        const auto stream = std::find_if(state.streams.begin(), state.streams.end(),
                                         [&](const Stream& s) { return s.index == *tapped; });
        if (stream == state.streams.end()) {
            noteServerError(kAudioHardwareBadDeviceError, "the stream has ended");
            return kAudioHardwareBadDeviceError;
        }
        const auto sink = std::find_if(state.sinks.begin(), state.sinks.end(),
                                       [&](const Device& s) { return s.index == stream->sink; });
        d = sink == state.sinks.end() ? nullptr : &*sink;
    } else {
        d = find(key.first == Kind::sink ? state.sinks : state.sources, key.second);
    }
    // Covers three cases: the named device is gone, the tapped stream is between sinks, or the
    // sink has no monitor to record from.
    if (!d || (d->isSink && d->monitorSource.empty())) {
        noteServerError(kAudioHardwareBadDeviceError, "the sound server no longer has \"" + key.second + "\"");
        return kAudioHardwareBadDeviceError;
    }
    const std::string source = d->isSink ? d->monitorSource : d->name;
    // No rate was set, or the device is not an aggregate: the device's own rate is used.
    if (rate == 0)
        rate = d->rate;
    // 10 ms fragments. PipeWire's pulse server hands a record stream its data a fragment at
    // a time and runs its graph no slower than the shortest fragment asked for: 20 ms cost
    // 16 ms of delay there, 10 ms cost 5, and shorter ones would make the user's whole
    // graph wake more often for a meter drawn at 60 Hz. PulseAudio delivers as it goes.
    const uint32_t fragment = std::max<uint32_t>(1, rate / 100);

    auto stream = std::make_unique<PulseCaptureStream>(proc->thread->connection, proc->userInteractive);
    // At 48000 Hz the fragment is 480 frames and at 44100 Hz 441; a rate under 100 would divide to
    // 0, which is raised to 1. PA_INVALID_INDEX is the library's value for no index, used here
    // when no single stream is tapped.
    const OSStatus status = stream->start(
        source, {rate, 2, fragment},
        [proc](const float* samples, uint32_t frames) {
            // Runs on the thread of the queue's connection. The samples are wrapped, not copied:
            // 480 frames of two floats are 480 x 2 x 4 = 3840 bytes. The buffer list is part of
            // the IO proc and is filled anew for each call.
            proc->input.mNumberBuffers = 1;
            proc->input.mBuffers[0] =
                AudioBuffer{2, frames * 2 * static_cast<uint32_t>(sizeof(float)), const_cast<float*>(samples)};
            proc->block(proc->input);
        },
        tapped.value_or(PA_INVALID_INDEX));
    // The failed stream is destroyed here and the IO proc keeps none, so the start can be tried
    // again.
    if (status != noErr)
        return status;
    // mutex_ is taken again just to store the stream, so it is not held while the stream starts.
    // The block may already have been called by now.
    std::lock_guard guard(mutex_);
    proc->stream = std::move(stream);
    return noErr;
}

OSStatus PulseAudioHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID procID)
{
    // Comes before the guard for the same reason as in destroyIOProcID(): the stream is destroyed
    // after mutex_ is released.
    std::unique_ptr<PulseCaptureStream> stream;  // stops as it goes, outside the lock
    std::lock_guard guard(mutex_);
    const auto it = procs.find(procID);
    if (it == procs.end() || it->second->device != device)
        return kAudioHardwareBadObjectError;
    // Leaves the IO proc in place without a stream, ready for another start. Stopping one that is
    // not running moves an empty pointer and succeeds.
    stream = std::move(it->second->stream);
    return noErr;
}

// ---- Listeners ----------------------------------------------------------------------

namespace {

// Listeners are accepted for these three properties of the system object, the ones the server's
// events can be turned into.
bool listenable(AudioObjectID object, const AudioObjectPropertyAddress& address)
{
    return object == kAudioObjectSystemObject && (address.mSelector == kAudioHardwarePropertyDefaultOutputDevice ||
                                                  address.mSelector == kAudioHardwarePropertyDevices ||
                                                  address.mSelector == kAudioHardwarePropertyProcessObjectList);
}

}  // namespace

OSStatus PulseAudioHardware::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                 AudioObjectPropertyListenerBlock block, PropertyListenerID& listenerID)
{
    if (!listenable(object, address))
        return kAudioHardwareUnknownPropertyError;
    if (!block)
        return kAudio_ParamError;
    {
        // Registered before connecting, so that news arriving during the connection reaches the
        // new listener, and so that scheduleReconnectLocked() sees someone listening. The block
        // ends here because the control lock is taken next.
        std::lock_guard guard(listeners->mutex);
        listenerID = listeners->nextID++;
        listeners->entries.emplace(listenerID, Listeners::Entry{address.mSelector, std::move(block)});
    }
    // An unreachable server is no error for the listener: it stays registered and the connection
    // is sought in the background.
    const bool reached = control.ensureReady() == noErr;
    PulseConnection::Lock lock(control);
    // Checked again under the lock, as the connection may have dropped since ensureReady().
    // Watching a second time just sets the same callback and asks for the default sink again; an
    // unchanged answer tells nobody.
    if (reached && control.isReady()) {
        watchServerLocked();
        return noErr;
    }
    // No server now: whatever it reports once it answers is news to the listener.
    lostSinceSeen = true;
    if (!control.connectInBackground())
        scheduleReconnectLocked();
    return noErr;
}

OSStatus PulseAudioHardware::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                    PropertyListenerID listenerID)
{
    if (!listenable(object, address))
        return kAudioHardwareUnknownPropertyError;
    std::lock_guard guard(listeners->mutex);
    const auto it = listeners->entries.find(listenerID);
    // The selector must be the one the listener was added with, otherwise it stays registered.
    if (it == listeners->entries.end() || it->second.selector != address.mSelector)
        return kAudioHardwareBadObjectError;
    // A reconnect timer already set still makes its attempt; if that fails and nobody is left,
    // scheduleReconnectLocked() sets no other.
    listeners->entries.erase(it);
    return noErr;
}

// Needs the loop's lock and a ready context. It installs the event callback, subscribes, then asks
// for the server info once.
void PulseAudioHardware::watchServerLocked()
{
    pa_context* context = control.context();
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* c, pa_subscription_event_type_t event, uint32_t, void* userdata) {
            auto* self = static_cast<PulseAudioHardware*>(userdata);
            const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
                // The event says that something about the server changed but not what, so the
                // default sink is asked for. Dropping the reference does not cancel the query; its
                // reply still comes.
                if (pa_operation* o = pa_context_get_server_info(c, &PulseAudioHardware::serverInfoArrived, userdata))
                    pa_operation_unref(o);
            } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
                // A playback stream started, ended, moved, paused, resumed or changed otherwise.
                Listeners::fire(self->listeners, kAudioHardwarePropertyProcessObjectList);
            } else if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE) {
                // Changes to a sink or source that stays, such as its volume, match no branch and
                // are ignored, since the device list is the same.
                Listeners::fire(self->listeners, kAudioHardwarePropertyDevices);  // a sink or source came or went
            }
        },
        this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                          PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK_INPUT);
    if (pa_operation* o = pa_context_subscribe(context, mask, nullptr, nullptr))
        pa_operation_unref(o);
    // Gives the first default sink to compare later ones with. It is asked for after subscribing,
    // so a change in between still brings an event.
    if (pa_operation* o = pa_context_get_server_info(context, &PulseAudioHardware::serverInfoArrived, this))
        pa_operation_unref(o);
}

// The default sink as the server reports it, and the server answering again after it was
// lost or before it was ever reached.
void PulseAudioHardware::serverInfoArrived(pa_context*, const pa_server_info* info, void* userdata)
{
    // Runs on the control thread with the loop's lock held, which guards the seen fields in place
    // of mutex_.
    auto* self = static_cast<PulseAudioHardware*>(userdata);
    if (!info)
        return;
    const std::string sink = info->default_sink_name ? info->default_sink_name : "";
    // First contact without an earlier loss tells nobody and just records the sink. First contact
    // after a failed one fires both properties. A return with the same sink fires the device list,
    // with another sink both. A switch from "a" to "b" without a loss fires the default output
    // alone.
    const bool back = self->lostSinceSeen;
    // A server first reached, or back with another default sink, is a new output; back with
    // the same one, only the device list is news (what was recorded there can go on).
    const bool changed = self->seenAny ? sink != self->seenDefaultSink : back;
    // Updated after changed is worked out, which needs the previous values, and cleared so that
    // the next reply is not taken for another return.
    self->seenAny = true;
    self->seenDefaultSink = sink;
    self->lostSinceSeen = false;
    if (back)
        Listeners::fire(self->listeners, kAudioHardwarePropertyDevices);
    if (changed)
        Listeners::fire(self->listeners, kAudioHardwarePropertyDefaultOutputDevice);
}

}  // namespace platform
