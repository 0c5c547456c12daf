#include "platform/audio/PulseSoundServer.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/audio/PulseChannelMap.h"
#include "platform/audio/PulseReading.h"
#include "platform/eventloop/GuiQueue.h"

namespace platform {

namespace {

constexpr double firstReconnectDelay = 0.25;
constexpr double lastReconnectDelay = 0.5;

AudioError errorFrom(int code)
{
    AudioError error;
    error.text = pa_strerror(code);
    switch (code) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
    case PA_ERR_KILLED: error.kind = AudioError::Kind::notRunning; break;
    case PA_ERR_NOENTITY: error.kind = AudioError::Kind::noTarget; break;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID: error.kind = AudioError::Kind::unsupported; break;
    default: error.kind = AudioError::Kind::failed; break;
    }
    return error;
}

pa_time_event* timerAfter(pa_threaded_mainloop* loop, double seconds, pa_time_event_cb_t callback, void* userdata)
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(seconds * PA_USEC_PER_SEC));
    return api->time_new(api, &when, callback, userdata);
}

Sink sinkFrom(const pa_sink_info& info)
{
    return {info.index,
            info.name ? info.name : "",
            info.description ? info.description : (info.name ? info.name : ""),
            info.monitor_source_name ? info.monitor_source_name : "",
            info.sample_spec.rate,
            info.sample_spec.channels,
            speakersOf(info.channel_map)};
}

Source sourceFrom(const pa_source_info& info)
{
    return {info.index,
            info.name ? info.name : "",
            info.description ? info.description : (info.name ? info.name : ""),
            info.sample_spec.rate,
            info.sample_spec.channels,
            info.monitor_of_sink,
            speakersOf(info.channel_map)};
}

// What a playback stream calls its application: its name, or its program's.
SinkInput sinkInputFrom(const pa_sink_input_info& info)
{
    SinkInput input{info.index, {}, {}, info.sink, info.corked != 0, speakersOf(info.channel_map)};
    for (const char* key : {PA_PROP_APPLICATION_NAME, PA_PROP_APPLICATION_PROCESS_BINARY}) {
        const char* value = info.proplist ? pa_proplist_gets(info.proplist, key) : nullptr;
        if (value && *value) {
            input.application = value;
            break;
        }
    }
    if (const char* media = info.proplist ? pa_proplist_gets(info.proplist, PA_PROP_MEDIA_NAME) : nullptr)
        input.media = media;
    return input;
}

bool operator==(const Sink& a, const Sink& b)
{
    return a.index == b.index && a.name == b.name && a.description == b.description && a.monitor == b.monitor &&
           a.rate == b.rate && a.channels == b.channels && a.channelMap == b.channelMap;
}
bool operator==(const Source& a, const Source& b)
{
    return a.index == b.index && a.name == b.name && a.description == b.description && a.rate == b.rate &&
           a.channels == b.channels && a.monitorOf == b.monitorOf && a.channelMap == b.channelMap;
}
bool operator==(const SinkInput& a, const SinkInput& b)
{
    return a.index == b.index && a.application == b.application && a.media == b.media && a.sink == b.sink &&
           a.corked == b.corked && a.channelMap == b.channelMap;
}

// Puts `item` in place of the entry with its index, or at the end; true when that changed the list.
template <typename Item>
bool upsert(std::vector<Item>& items, Item item)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.index == item.index; });
    if (it == items.end()) {
        items.push_back(std::move(item));
        return true;
    }
    if (*it == item)
        return false;
    *it = std::move(item);
    return true;
}

template <typename Item>
bool erase(std::vector<Item>& items, uint32_t index)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.index == index; });
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}


}  // namespace

// Listeners, shared with the calls posted to the GUI thread's queue, which run one only if it is
// still registered by then.
struct PulseSoundServer::Listeners {
    struct Entry {
        Change change;
        std::function<void()> listener;
    };
    std::mutex mutex;
    std::map<ListenerID, Entry> entries;
    ListenerID nextID = 1;

    static void tell(const std::shared_ptr<Listeners>& self, Change change)
    {
        std::vector<ListenerID> registered;
        {
            std::lock_guard guard(self->mutex);
            for (const auto& [id, entry] : self->entries)
                if (entry.change == change)
                    registered.push_back(id);
        }
        for (ListenerID id : registered) {
            GuiQueue::async([weak = std::weak_ptr<Listeners>(self), id] {
                const std::shared_ptr<Listeners> alive = weak.lock();
                if (!alive)
                    return;
                std::function<void()> listener;
                {
                    std::lock_guard guard(alive->mutex);
                    const auto it = alive->entries.find(id);
                    if (it == alive->entries.end())
                        return;
                    listener = it->second.listener;
                }
                listener();
            });
        }
    }
};

// The first listing after a connection is made, gathered apart and put in place whole, so
// the model never shows a server half listed.
struct PulseSoundServer::Listing {
    PulseSoundServer* server;
    pa_context* context;
    ServerModel gathered;
    int pending = 4;
    bool failed = false;
};

PulseSoundServer::PulseSoundServer(std::string server)
    : address(std::move(server)), listeners(std::make_shared<Listeners>()), control(address, "sonvale.server")
{
    PulseConnection::Lock lock(control);
    control.onReady = [this] { connected(); };
    control.onLost = [this](bool wasReady) { lost(wasReady); };
    if (!control.connectInBackground())
        lost(false);
}

PulseSoundServer::~PulseSoundServer()
{
    {
        // No event starts another check before the control thread ends.
        PulseConnection::Lock lock(control);
        if (pa_context* context = control.context())
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
        dropContext(defaultCheck);
    }
    control.shutdown();  // nothing of the control thread runs afterwards
}

ServerModel PulseSoundServer::model() const
{
    std::lock_guard guard(modelMutex);
    return model_;
}

SoundServer::ListenerID PulseSoundServer::listen(Change change, std::function<void()> listener)
{
    std::lock_guard guard(listeners->mutex);
    const ListenerID id = listeners->nextID++;
    listeners->entries.emplace(id, Listeners::Entry{change, std::move(listener)});
    return id;
}

void PulseSoundServer::unlisten(ListenerID id)
{
    std::lock_guard guard(listeners->mutex);
    listeners->entries.erase(id);
}

void PulseSoundServer::tell(Change change)
{
    Listeners::tell(listeners, change);
}

// ---- The control connection (its loop locked) -------------------------------------------

void PulseSoundServer::connected()
{
    reconnectDelay = firstReconnectDelay;
    pa_context* context = control.context();
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* c, pa_subscription_event_type_t event, uint32_t index, void* self) {
            auto* server = static_cast<PulseSoundServer*>(self);
            if (c == server->control.context())
                server->eventArrived(event, index);
        },
        this);
    // Clients only as a sign that the default output may have changed (see checkDefaultSink).
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                          PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                          PA_SUBSCRIPTION_MASK_CLIENT);
    if (pa_operation* o = pa_context_subscribe(context, mask, nullptr, nullptr))
        pa_operation_unref(o);
    listEverything();
}

void PulseSoundServer::listEverything()
{
    auto* listing = new Listing{this, control.context(), {}, 4, false};
    listing_ = listing;
    pa_context* context = control.context();
    pa_operation* operations[] = {
        pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* l = static_cast<Listing*>(userdata);
                if (info && info->default_sink_name)
                    l->gathered.defaultSink = info->default_sink_name;
                listed(l, info != nullptr);
            },
            listing),
        pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                auto* l = static_cast<Listing*>(userdata);
                if (eol != 0)
                    return listed(l, eol > 0);
                l->gathered.sinks.push_back(sinkFrom(*info));
            },
            listing),
        pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* l = static_cast<Listing*>(userdata);
                if (eol != 0)
                    return listed(l, eol > 0);
                l->gathered.sources.push_back(sourceFrom(*info));
            },
            listing),
        pa_context_get_sink_input_info_list(
            context,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                auto* l = static_cast<Listing*>(userdata);
                if (eol != 0)
                    return listed(l, eol > 0);
                l->gathered.sinkInputs.push_back(sinkInputFrom(*info));
            },
            listing),
    };
    for (pa_operation* operation : operations) {
        if (operation)
            pa_operation_unref(operation);
        else
            listed(listing, false);  // never asked: counted as answered, and failed
    }
}

void PulseSoundServer::listed(Listing* listing, bool ok)
{
    listing->failed = listing->failed || !ok;
    if (--listing->pending > 0)
        return;
    PulseSoundServer* self = listing->server;
    if (self->listing_ == listing)
        self->listing_ = nullptr;
    if (listing->context == self->control.context() && !listing->failed) {
        const std::string now = listing->gathered.defaultSink;
        listing->gathered.connection = ServerModel::Connection::ready;
        {
            std::lock_guard guard(self->modelMutex);
            self->model_ = std::move(listing->gathered);
        }
        self->tell(Change::connection);
        self->tell(Change::devices);
        self->tell(Change::sinkInputs);
        if (!now.empty() && now != self->lastDefaultSink) {
            self->lastDefaultSink = now;
            self->tell(Change::defaultSink);
        }
    } else if (listing->context == self->control.context()) {
        self->listEverything();  // a list the server would not give: asked again
    }
    delete listing;
}

// One sink, source or playback stream as the server describes it now, in place of what the
// model held; told when that changed anything.
template <typename Item>
void PulseSoundServer::put(std::vector<Item> ServerModel::*list, Item item, Change change)
{
    bool changed = false;
    {
        std::lock_guard guard(modelMutex);
        changed = upsert(model_.*list, std::move(item));
    }
    if (changed)
        tell(change);
}

// One that went; also from a listing under way, which would bring it back.
template <typename Item>
void PulseSoundServer::remove(std::vector<Item> ServerModel::*list, uint32_t index, Change change)
{
    if (listing_)
        erase(listing_->gathered.*list, index);
    bool changed = false;
    {
        std::lock_guard guard(modelMutex);
        changed = erase(model_.*list, index);
    }
    if (changed)
        tell(change);
}

void PulseSoundServer::eventArrived(pa_subscription_event_type_t event, uint32_t index)
{
    const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool removed = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    pa_context* context = control.context();
    pa_operation* operation = nullptr;
    // Whatever may come with a new default output: a change of the server or of a sink, a
    // stream that started or ended, a client that went (as one that set it does), but for the
    // connections of the check itself.
    const bool comesOrGoes = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE;
    const auto own = std::find(checkClients.begin(), checkClients.end(), index);
    if (facility == PA_SUBSCRIPTION_EVENT_CLIENT && removed && own != checkClients.end())
        checkClients.erase(own);
    else if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK ||
             (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && comesOrGoes) ||
             (facility == PA_SUBSCRIPTION_EVENT_CLIENT && removed))
        checkDefaultSink();
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        if (removed)
            return remove(&ServerModel::sinks, index, Change::devices);
        operation = pa_context_get_sink_info_by_index(
            context, index,
            [](pa_context*, const pa_sink_info* info, int eol, void* self) {
                if (eol == 0 && info)
                    static_cast<PulseSoundServer*>(self)->put(&ServerModel::sinks, sinkFrom(*info), Change::devices);
            },
            this);
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed)
            return remove(&ServerModel::sources, index, Change::devices);
        operation = pa_context_get_source_info_by_index(
            context, index,
            [](pa_context*, const pa_source_info* info, int eol, void* self) {
                if (eol == 0 && info)
                    static_cast<PulseSoundServer*>(self)->put(&ServerModel::sources, sourceFrom(*info), Change::devices);
            },
            this);
        break;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        if (removed)
            return remove(&ServerModel::sinkInputs, index, Change::sinkInputs);
        operation = pa_context_get_sink_input_info(
            context, index,
            [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
                if (eol == 0 && info)
                    static_cast<PulseSoundServer*>(self)->put(&ServerModel::sinkInputs, sinkInputFrom(*info),
                                                              Change::sinkInputs);
            },
            this);
        break;
    default: return;
    }
    if (operation)
        pa_operation_unref(operation);
}

void PulseSoundServer::serverInfoArrived(const pa_server_info* info)
{
    if (!info || !info->default_sink_name)
        return;
    const std::string now = info->default_sink_name;
    {
        std::lock_guard guard(modelMutex);
        if (model_.connection != ServerModel::Connection::ready)
            return;  // the listing under way brings it
        model_.defaultSink = now;
    }
    // A default not known for a moment (PipeWire, just started) is no new output.
    if (!now.empty() && now != lastDefaultSink) {
        lastDefaultSink = now;
        tell(Change::defaultSink);
    }
}

// Asks for the default output on a connection of its own, which the server answers from what
// it holds now (see the class comment).
void PulseSoundServer::checkDefaultSink()
{
    if (defaultCheck) {
        checkAgain = true;  // asked again once this answer is in
        return;
    }
    defaultCheck = pa_context_new(pa_threaded_mainloop_get_api(control.loop()), "Sonvale");
    if (!defaultCheck)
        return;
    pa_context_set_state_callback(
        defaultCheck,
        [](pa_context* context, void* self) {
            auto* server = static_cast<PulseSoundServer*>(self);
            switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                server->checkClients.push_back(pa_context_get_index(context));
                if (pa_operation* operation = pa_context_get_server_info(
                        context,
                        [](pa_context* c, const pa_server_info* info, void* self) {
                            auto* server = static_cast<PulseSoundServer*>(self);
                            server->serverInfoArrived(info);
                            pa_context_disconnect(c);  // told as terminated: the next check may begin
                        },
                        server))
                    pa_operation_unref(operation);
                return;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED: {
                dropContext(server->defaultCheck);  // the context is kept alive until this call returns
                if (std::exchange(server->checkAgain, false))
                    server->checkDefaultSink();
                return;
            }
            default: return;
            }
        },
        this);
    if (pa_context_connect(defaultCheck, address.empty() ? nullptr : address.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0)
        dropContext(defaultCheck);
}

void PulseSoundServer::lost(bool wasReady)
{
    checkClients.clear();  // their departures are not told any more
    lastDefaultSink.clear();  // the default the server names when it is back is told, the same one too
    listing_ = nullptr;  // its connection went, and its answers with it
    bool known = false;
    {
        std::lock_guard guard(modelMutex);
        known = model_.connection != ServerModel::Connection::unreachable;
        model_ = ServerModel{};
        model_.connection = ServerModel::Connection::unreachable;
    }
    if (known || wasReady) {
        tell(Change::connection);
        tell(Change::devices);  // none are reachable now
        tell(Change::sinkInputs);
    }
    scheduleReconnect();
}

void PulseSoundServer::scheduleReconnect()
{
    if (reconnectTimer)
        return;
    reconnectTimer = timerAfter(
        control.loop(), reconnectDelay,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
            api->time_free(event);
            auto* server = static_cast<PulseSoundServer*>(self);
            server->reconnectTimer = nullptr;
            // A failure, inside this call or later, reports itself through lost(), which
            // schedules the next attempt.
            if (!server->control.connectInBackground())
                server->scheduleReconnect();
        },
        this);
    reconnectDelay = std::min(reconnectDelay * 2.0, lastReconnectDelay);
}

// ---- Capture ------------------------------------------------------------------------------

namespace {

class PulseRecordStream;

// A capture thread: one connection whose loop runs the callbacks of every stream on it, under
// its lock. Streams asked for before it is connected start once it is.
class PulseCaptureThread : public CaptureThread {
public:
    PulseCaptureThread(const std::string& address, const std::string& name, bool realtime)
        : connection(std::make_shared<PulseConnection>(address, name)), realtime(realtime)
    {
    }
    void exclusive(const std::function<void()>& work) override
    {
        PulseConnection::Lock lock(*connection);
        work();
    }
    // A timer due at once on the loop, which runs with or without a server; the work goes with
    // its timer, run or not.
    void post(std::function<void()> work) override
    {
        PulseConnection::Lock lock(*connection);
        auto* job = new std::function<void()>(std::move(work));
        pa_time_event* timer = timerAfter(connection->loop(), 0.0, &PulseCaptureThread::runPosted, job);
        pa_threaded_mainloop_get_api(connection->loop())->time_set_destroy(timer, &PulseCaptureThread::dropPosted);
    }

    const std::shared_ptr<PulseConnection> connection;
    const bool realtime;
    std::vector<PulseRecordStream*> waiting;  // loop locked

private:
    static void runPosted(pa_mainloop_api* api, pa_time_event* timer, const timeval*, void* job)
    {
        (*static_cast<std::function<void()>*>(job))();
        api->time_free(timer);
    }
    static void dropPosted(pa_mainloop_api*, pa_time_event*, void* job)
    {
        delete static_cast<std::function<void()>*>(job);
    }
};

class PulseRecordStream : public CaptureStream {
public:
    PulseRecordStream(std::shared_ptr<PulseCaptureThread> on, std::string source, uint32_t sinkInput,
                      const CaptureFormat& format, DataCallback callback, GapCallback gap)
        : thread(std::move(on)), connection(*thread->connection), sourceName(std::move(source)),
          sinkInput(sinkInput), format(format), onData(std::move(callback)), onGap(std::move(gap)),
          sampleFormat{PA_SAMPLE_FLOAT32NE, format.rate, static_cast<uint8_t>(format.channels)},
          channelMap(format.channelMap.size() == format.channels ? channelMapOf(format.channelMap) : std::nullopt),
          frameBytes(static_cast<uint32_t>(pa_frame_size(&sampleFormat))), self(std::make_shared<PulseRecordStream*>(this))
    {
    }

    ~PulseRecordStream() override
    {
        PulseConnection::Lock lock(connection);
        auto& waiting = thread->waiting;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
        dropStreamLocked();
        self.reset();
    }

    // Connects now, or once the thread's connection is made; an error when it cannot begin.
    std::optional<AudioError> begin()
    {
        PulseConnection::Lock lock(connection);
        if (connection.isReady())
            return connectLocked();
        thread->waiting.push_back(this);
        if (!connection.connectInBackground())
            return AudioError{AudioError::Kind::notRunning, connection.lastError()};
        return std::nullopt;
    }

    // The thread's connection was made (`ready`) or failed; loop locked.
    void connectionSettled(bool ready)
    {
        if (!ready) {
            end(AudioError{AudioError::Kind::notRunning, connection.lastError()});
            return;
        }
        if (const std::optional<AudioError> error = connectLocked())
            end(*error);
    }

    State state() const override { return state_.load(); }
    std::optional<AudioError> error() const override
    {
        std::lock_guard guard(mutex);
        return error_;
    }
    std::string recordedSource() const override
    {
        std::lock_guard guard(mutex);
        return recorded;
    }
    bool suspended() const override { return suspended_.load(); }

    // On PipeWire the fragment is also the stream's latency request. Where it is the shortest
    // in the graph, a shorter one shrinks the graph's quantum, and PipeWire 0.3 breaks what the
    // output's monitor carries for a few milliseconds as it does so: every recorder of the
    // monitor sees the same break, not this stream alone. A longer one is taken without a
    // break. That is why the meter shrinks it only when more of itself comes on screen, never
    // when sound returns.
    void setDeliveryFrames(uint32_t frames) override
    {
        PulseConnection::Lock lock(connection);
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        const pa_buffer_attr attributes = bufferFor(frames);
        if (pa_operation* operation = pa_stream_set_buffer_attr(stream, &attributes, nullptr, nullptr))
            pa_operation_unref(operation);  // nothing waits for the answer
    }

private:
    // Fragments of `frames`, and as much kept for the stream as the server will keep (4 MiB on
    // PulseAudio 16 and PipeWire 0.3: 11 s of 48 kHz stereo), so that a capture thread held up
    // for seconds finds all it missed still waiting, and reads it all at once.
    pa_buffer_attr bufferFor(uint32_t frames) const
    {
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = std::max<uint32_t>(1, frames) * frameBytes;
        return attributes;
    }

    std::optional<AudioError> connectLocked()
    {
        pa_context* context = connection.context();
        if (!pa_sample_spec_valid(&sampleFormat))
            return AudioError{AudioError::Kind::unsupported, "an invalid sample format"};
        // In the map asked for, the server mixes what the source carries into those channels:
        // the output's own map records each loudspeaker's channel as it is.
        stream = pa_stream_new(context, "Sonvale meter", &sampleFormat, channelMap ? &*channelMap : nullptr);
        if (!stream)
            return errorFrom(pa_context_errno(context));
        pa_stream_set_state_callback(stream, &PulseRecordStream::stateChanged, this);
        pa_stream_set_read_callback(stream, &PulseRecordStream::readable, this);
        pa_stream_set_suspended_callback(stream, &PulseRecordStream::suspendedChanged, this);
        const pa_buffer_attr attributes = bufferFor(format.fragmentFrames);
        // The stream belongs to what it records: if that goes, the stream ends rather than
        // moving. A monitor must not keep its output awake when nothing plays; a microphone's
        // stream keeps its device running, or there would be nothing to meter.
        //
        // The latency asked for is the fragment's. On PulseAudio that has a price a recorder is
        // never told of: an output then mixes only that far ahead, and a null sink's monitor
        // passes on at once what it mixed; when a stream starts (or ends an underrun) the output
        // rewinds to mix it in sooner, and the rewound stretch, already sent, cannot be put
        // right. So every recording of the monitor misses up to two fragments of the stream's
        // start, which then begins abruptly. Without the request the monitor would come in the
        // output's own blocks, up to two seconds apart, and still miss a start now and then.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (monitor())
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if ((sinkInput != noIndex && pa_stream_set_monitor_stream(stream, sinkInput) < 0) ||
            pa_stream_connect_record(stream, sourceName.c_str(), &attributes, flags) < 0) {
            const AudioError error = errorFrom(pa_context_errno(context));
            dropStreamLocked();
            return error;
        }
        return std::nullopt;
    }

    bool monitor() const
    {
        const std::string suffix = ".monitor";
        return sinkInput != noIndex || (sourceName.size() > suffix.size() &&
                                        sourceName.compare(sourceName.size() - suffix.size(), suffix.size(), suffix) == 0);
    }

    void dropStreamLocked()
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void end(const AudioError& error)
    {
        {
            std::lock_guard guard(mutex);
            if (!error_)
                error_ = error;
        }
        suspended_ = false;
        state_ = State::ended;
        changed();
    }

    // Tells onChange on the main thread, unless the stream has gone by then.
    void changed()
    {
        GuiQueue::async([weak = std::weak_ptr<PulseRecordStream*>(self)] {
            if (const auto alive = weak.lock(); alive && (*alive)->onChange)
                (*alive)->onChange();
        });
    }

    static void stateChanged(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY: {
            if (self->thread->realtime)
                raiseThisThread();
            {
                std::lock_guard guard(self->mutex);
                const char* device = pa_stream_get_device_name(s);
                self->recorded = device ? device : "";
            }
            self->suspended_ = pa_stream_is_suspended(s) == 1;
            self->state_ = State::recording;
            self->changed();
            return;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            // The stream's own error, or the connection's when the connection went.
            pa_context* context = pa_stream_get_context(s);
            const bool connectionLost = pa_context_get_state(context) != PA_CONTEXT_READY;
            const int code = pa_context_errno(context);
            AudioError error = errorFrom(code);
            if (connectionLost)
                error.kind = AudioError::Kind::notRunning;
            else if (code == PA_ERR_KILLED || code == PA_ERR_CONNECTIONTERMINATED)
                error.kind = AudioError::Kind::noTarget;  // the stream alone was killed: what it recorded went
            self->end(error);
            return;
        }
        default: return;
        }
    }

    static void suspendedChanged(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        self->suspended_ = pa_stream_is_suspended(s) == 1;
        self->changed();
    }

    static void readable(pa_stream* s, size_t, void* userdata)
    {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        readFragments(s, self->frameBytes, self->format.fragmentFrames, self->onData, [self] {
            if (self->onGap)
                self->onGap();
        });
    }

    const std::shared_ptr<PulseCaptureThread> thread;  // kept for as long as the stream
    PulseConnection& connection;
    const std::string sourceName;
    const uint32_t sinkInput;
    const CaptureFormat format;
    const DataCallback onData;
    const GapCallback onGap;
    const pa_sample_spec sampleFormat;
    const std::optional<pa_channel_map> channelMap;  // none: the server's usual one for the count
    const uint32_t frameBytes;
    pa_stream* stream = nullptr;  // loop locked
    std::atomic<State> state_{State::starting};
    std::atomic<bool> suspended_{false};
    mutable std::mutex mutex;
    std::optional<AudioError> error_;  // under mutex
    std::string recorded;              // under mutex
    // Calls posted to the GUI thread's queue reach the stream through this, and do nothing once it
    // has gone.
    std::shared_ptr<PulseRecordStream*> self;
};

}  // namespace

std::shared_ptr<CaptureThread> PulseSoundServer::captureThread(const std::string& name, bool realtime)
{
    auto thread = std::make_shared<PulseCaptureThread>(address, name, realtime);
    PulseCaptureThread* raw = thread.get();
    PulseConnection::Lock lock(*thread->connection);
    thread->connection->onReady = [raw] {
        for (PulseRecordStream* stream : std::exchange(raw->waiting, {}))
            stream->connectionSettled(true);
    };
    thread->connection->onLost = [raw](bool) {
        for (PulseRecordStream* stream : std::exchange(raw->waiting, {}))
            stream->connectionSettled(false);
    };
    return thread;
}

SoundServer::Recording PulseSoundServer::record(const CaptureTarget& target, const CaptureFormat& format,
                                                CaptureStream::DataCallback onData,
                                                CaptureStream::GapCallback onGap,
                                                std::shared_ptr<CaptureThread> thread)
{
    auto on = std::dynamic_pointer_cast<PulseCaptureThread>(thread);
    if (!on)
        return {nullptr, AudioError{AudioError::Kind::failed, "a capture thread of another server"}};
    std::string source = target.name;
    if (target.kind != CaptureTarget::Kind::source) {
        const ServerModel now = model();
        if (now.connection != ServerModel::Connection::ready)
            return {nullptr, AudioError{AudioError::Kind::notRunning, "the sound server is not running"}};
        const Sink* sink = now.sink(target.name);
        if (!sink || sink->monitor.empty())
            return {nullptr, AudioError{AudioError::Kind::noTarget, "no output named " + target.name}};
        source = sink->monitor;
    }
    auto stream = std::make_unique<PulseRecordStream>(std::move(on), source, target.sinkInput, format,
                                                      std::move(onData), std::move(onGap));
    if (std::optional<AudioError> error = stream->begin())
        return {nullptr, std::move(error)};
    return {std::move(stream), std::nullopt};
}

std::shared_ptr<SoundServer> connectToPulseServer(std::string address)
{
    return std::make_shared<PulseSoundServer>(std::move(address));
}

}  // namespace platform
