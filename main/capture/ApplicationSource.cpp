#include "capture/ApplicationSource.h"

#include <algorithm>
#include <cmath>

#include "capture/AudioSourceError.h"
#include "capture/SystemAudioSource.h"
#include "engine/MeterEngine.h"
#include "platform/eventloop/GuiQueue.h"

using namespace platform;

namespace {

// The mix waits this long for a stream that delivers nothing before it counts as silent: three
// times the longest delivery interval, so a stream delivering late is not taken for a pause.
constexpr double patienceSeconds = 0.3;
// How far one stream may run ahead of another that still delivers.
constexpr double capacitySeconds = 1.0;
// How long after the server ended a recording of a stream that plays on it is tried again.
constexpr double retryDelay = 0.5;

}  // namespace

ApplicationSource::ApplicationSource(std::shared_ptr<SoundServer> soundServer, std::shared_ptr<CaptureThread> on,
                                     std::string application)
    : server(std::move(soundServer)), thread(std::move(on)), name(std::move(application))
{
}

ApplicationSource::~ApplicationSource()
{
    stop();
}

void ApplicationSource::start(std::shared_ptr<MeterEngine> engine)
{
    if (server->model().connection != ServerModel::Connection::ready)
        throw AudioSourceError::failed("Read what plays", {AudioError::Kind::notRunning, {}});
    meter = std::move(engine);
    rate = meter->snapshot().sampleRate;
    const auto frames = [&](double seconds) { return static_cast<int64_t>(std::lround(rate * seconds)); };
    meter->setLayout(*layout);
    mix = std::make_unique<StreamMix>(
        frames(capacitySeconds), frames(patienceSeconds),
        [meter = meter, layout = layout, delivered = delivered](const float* interleaved, int64_t count) {
            meter->process(interleaved, *layout, count);
            delivered->fetch_add(count, std::memory_order_relaxed);
        },
        layout->size());
    self = std::make_shared<ApplicationSource*>(this);
    listener = server->listen(SoundServer::Change::sinkInputs, [weak = std::weak_ptr<ApplicationSource*>(self)] {
        if (const auto source = weak.lock())
            (*source)->scheduleFollow(true);
    });

    // Streams that play but cannot be recorded are a failure to show now; later ones are
    // tried again at the next change.
    if (const std::optional<AudioSourceError> failure = followStreams(true)) {
        stop();
        throw *failure;
    }
}

void ApplicationSource::scheduleFollow(bool streamsChanged)
{
    streamsChangedPending = streamsChangedPending || streamsChanged;
    // A burst of reports (a stream that starts reports itself more than once) is one look.
    if (followPending)
        return;
    followPending = true;
    GuiQueue::async([weak = std::weak_ptr<ApplicationSource*>(self)] {
        if (const auto source = weak.lock()) {
            ApplicationSource& s = **source;
            s.followPending = false;
            s.followStreams(std::exchange(s.streamsChangedPending, false));
        }
    });
}

std::optional<AudioSourceError> ApplicationSource::followStreams(bool streamsChanged)
{
    if (!mix)
        return std::nullopt;  // stopped
    const ServerModel model = server->model();
    std::vector<SinkInput> streams;
    for (const SinkInput& stream : model.sinkInputs)
        if (stream.application == name)
            streams.push_back(stream);
    streamsSeen = streams.size();
    streamsPlaying = static_cast<size_t>(
        std::count_if(streams.begin(), streams.end(), [](const SinkInput& s) { return !s.corked; }));
    if (streamsChanged)
        endedStreams.clear();

    // An ended stream's recording goes; a moved one's too, to start again where it plays now
    // (the server has ended it, or records it from its old output). A paused one's stays.
    for (auto r = recordings.begin(); r != recordings.end();) {
        const auto now =
            std::find_if(streams.begin(), streams.end(), [&](const SinkInput& s) { return s.index == r->stream; });
        const bool endedByServer = r->capture->state() == CaptureStream::State::ended;
        if (endedByServer)
            endedStreams.push_back(r->stream);
        if (now == streams.end() || now->sink != r->sink || endedByServer) {
            close(*r);
            r = recordings.erase(r);
        } else {
            ++r;
        }
    }
    // A stream is first recorded while it plays: PipeWire starts no recording of a stream that
    // has never played.
    std::optional<AudioSourceError> failure;
    for (const SinkInput& stream : streams) {
        const bool recorded = std::any_of(recordings.begin(), recordings.end(),
                                          [&](const Recording& r) { return r.stream == stream.index; });
        const bool endedBefore =
            std::find(endedStreams.begin(), endedStreams.end(), stream.index) != endedStreams.end();
        const Sink* output = model.sink(stream.sink);
        if (recorded || endedBefore || stream.corked || !output)
            continue;
        if (recordings.empty())
            recordInTheMapOf(stream);
        Recording r;
        r.stream = stream.index;
        r.sink = stream.sink;
        if (std::optional<AudioSourceError> why = open(r, output->name))
            failure = std::move(why);
        else
            recordings.push_back(std::move(r));
    }
    if (recordings.empty())
        return failure;
    return std::nullopt;
}

std::optional<AudioSourceError> ApplicationSource::open(Recording& r, const std::string& sinkName)
{
    thread->exclusive([&] { r.lane = mix->addLane(); });
    StreamMix* into = mix.get();
    StreamMix::Lane* lane = r.lane;
    // Recorded at the meter's rate, whatever the output's.
    const auto recordRate = static_cast<uint32_t>(rate);
    SoundServer::Recording recording = server->record(
        CaptureTarget::stream(r.stream, sinkName),
        {recordRate, static_cast<uint32_t>(layout->size()), SystemAudioSource::monitorFragment(recordRate), recordedMap},
        [into, lane](const float* samples, uint32_t frames) { into->add(lane, samples, frames); },
        // Told where the mix stands: at most its patience from where the stream's gap falls.
        [meter = meter] { meter->noteDiscontinuity(); }, thread);
    if (!recording.stream) {
        close(r);
        return AudioSourceError::failed("Start recording the stream", recording.error.value_or(AudioError{}));
    }
    r.capture = std::move(recording.stream);
    // Let go at once; tried again a moment later, or at the next change of the streams.
    r.capture->onChange = [this, weak = std::weak_ptr<ApplicationSource*>(self), capture = r.capture.get()] {
        if (capture->state() != CaptureStream::State::ended)
            return;
        scheduleFollow(false);
        GuiQueue::asyncAfter(retryDelay, [weak] {
            if (const auto source = weak.lock())
                (*source)->scheduleFollow(true);
        });
    };
    if (deliveryFrames != 0)
        r.capture->setDeliveryFrames(deliveryFrames);
    return std::nullopt;
}

// The streams are mixed in the map of the first one recorded: the others are recorded in it too,
// as the server mixes them. Only while nothing is recorded: no frame of the map before is on its
// way to the meter.
void ApplicationSource::recordInTheMapOf(const SinkInput& stream)
{
    const Channels channels = recordedChannels(
        stream.channelMap.empty() ? 2 : static_cast<uint32_t>(stream.channelMap.size()), stream.channelMap);
    if (channels.layout.channels() == layout->channels() && channels.map == recordedMap)
        return;
    thread->exclusive([&] {
        mix->setChannels(channels.count);
        *layout = channels.layout;
    });
    recordedMap = channels.map;
    meter->setLayout(channels.layout);
}

// The recording goes before its lane: once it is gone nothing on the capture thread reaches it.
void ApplicationSource::close(Recording& r)
{
    r.capture.reset();
    if (r.lane)
        thread->exclusive([&] { mix->removeLane(r.lane); });
    r.lane = nullptr;
}

void ApplicationSource::stop()
{
    if (listener != 0) {
        server->unlisten(listener);
        listener = 0;
    }
    self.reset();
    for (Recording& r : recordings)
        close(r);
    recordings.clear();
    endedStreams.clear();
    streamsSeen = 0;
    streamsPlaying = 0;
    mix.reset();
}

void ApplicationSource::setDeliveryInterval(double seconds)
{
    if (!mix)
        return;
    deliveryFrames = static_cast<uint32_t>(std::clamp(std::lround(rate * seconds), 1L, 1L << 20));
    for (const Recording& r : recordings)
        r.capture->setDeliveryFrames(deliveryFrames);
}
