#include "support/FakeSoundServer.h"

#include <algorithm>
#include <utility>

using namespace platform;

namespace {

class FakeCaptureThread : public CaptureThread {
public:
    FakeCaptureThread(std::string name, std::shared_ptr<std::vector<std::function<void()>>> posted)
        : name(std::move(name)), posted(std::move(posted))
    {
    }
    void exclusive(const std::function<void()>& work) override { work(); }
    void post(std::function<void()> work) override { posted->push_back(std::move(work)); }

    const std::string name;
    const std::shared_ptr<std::vector<std::function<void()>>> posted;
};

const char* kindName(CaptureTarget::Kind kind)
{
    switch (kind) {
    case CaptureTarget::Kind::monitor: return "monitor";
    case CaptureTarget::Kind::source: return "source";
    case CaptureTarget::Kind::sinkInput: return "stream";
    }
    return "?";
}

}  // namespace

FakeSoundServer::FakeSoundServer()
{
    state.connection = ServerModel::Connection::ready;
    state.defaultSink = "speakers";
    state.sinks.push_back({1, "speakers", "Speakers", "speakers.monitor", 48000, 2});
    state.sources.push_back({1, "speakers.monitor", "Monitor of Speakers", 48000, 2, 1});
}

FakeSoundServer::~FakeSoundServer() = default;

void FakeSoundServer::tell(Change change)
{
    std::vector<std::function<void()>> told;
    for (const auto& [id, listener] : listeners)
        if (listener.change == change)
            told.push_back(listener.call);
    for (const auto& call : told)
        call();
}

size_t FakeSoundServer::listening(Change change) const
{
    return static_cast<size_t>(std::count_if(listeners.begin(), listeners.end(),
                                             [&](const auto& entry) { return entry.second.change == change; }));
}

void FakeSoundServer::addSource(const std::string& name, const std::string& description, uint32_t channels,
                                uint32_t rate)
{
    const auto index = static_cast<uint32_t>(10 + state.sources.size());
    state.sources.push_back({index, name, description, rate, channels, noIndex});
}

void FakeSoundServer::addSinkInput(uint32_t index, const std::string& application, const std::string& media,
                                   const std::string& sink, bool corked)
{
    const Sink* output = state.sink(sink);
    state.sinkInputs.push_back({index, application, media, output ? output->index : noIndex, corked});
}

FakeSoundServer::Stream* FakeSoundServer::streamOf(CaptureTarget::Kind kind, const std::string& name) const
{
    for (auto it = streams.rbegin(); it != streams.rend(); ++it)
        if ((*it)->target.kind == kind && (*it)->target.name == name)
            return *it;
    return nullptr;
}

SoundServer::ListenerID FakeSoundServer::listen(Change change, std::function<void()> listener)
{
    const ListenerID id = nextID++;
    listeners.emplace(id, Listener{change, std::move(listener)});
    return id;
}

void FakeSoundServer::unlisten(ListenerID id)
{
    listeners.erase(id);
}

std::shared_ptr<CaptureThread> FakeSoundServer::captureThread(const std::string& name, bool)
{
    return std::make_shared<FakeCaptureThread>(name, posted);
}

size_t FakeSoundServer::runPosted()
{
    const std::vector<std::function<void()>> due = std::exchange(*posted, {});
    for (const auto& work : due)
        work();
    return due.size();
}

SoundServer::Recording FakeSoundServer::record(const CaptureTarget& target, const CaptureFormat& format,
                                               CaptureStream::DataCallback onData,
                                               CaptureStream::GapCallback onGap,
                                               std::shared_ptr<CaptureThread> thread)
{
    std::string call = "record ";
    call += kindName(target.kind);
    call += ' ';
    call += target.name;
    if (target.kind == CaptureTarget::Kind::sinkInput)
        call += " #" + std::to_string(target.sinkInput);
    call += ' ';
    call += std::to_string(format.rate);
    call += 'x';
    call += std::to_string(format.channels);
    call += '/';
    call += std::to_string(format.fragmentFrames);
    if (!format.channelMap.empty()) {
        call += ' ';
        call += ChannelLayout(format.channelMap, true).name();
    }
    if (const auto* named = dynamic_cast<const FakeCaptureThread*>(thread.get())) {
        call += " on ";
        call += named->name;
    }
    calls.push_back(call);
    if (recordError)
        return {nullptr, recordError};
    return {std::make_unique<Stream>(*this, target, format, std::move(onData), std::move(onGap)), std::nullopt};
}

FakeSoundServer::Stream::Stream(FakeSoundServer& server, CaptureTarget target, CaptureFormat format,
                                DataCallback onData, GapCallback onGap)
    : target(std::move(target)), format(format), server(server), onData(std::move(onData)), onGap(std::move(onGap))
{
    server.streams.push_back(this);
}

FakeSoundServer::Stream::~Stream()
{
    server.streams.erase(std::remove(server.streams.begin(), server.streams.end(), this), server.streams.end());
    std::string call = "end ";
    call += kindName(target.kind);
    call += ' ';
    call += target.name;
    server.calls.push_back(call);
}

void FakeSoundServer::Stream::recording()
{
    state_ = State::recording;
    if (onChange)
        onChange();
}

void FakeSoundServer::Stream::suspend(bool now)
{
    suspended_ = now;
    if (onChange)
        onChange();
}

void FakeSoundServer::Stream::end(AudioError error)
{
    state_ = State::ended;
    error_ = std::move(error);
    if (onChange)
        onChange();
}

void FakeSoundServer::Stream::deliver(float value, uint32_t frames)
{
    deliver(std::vector<float>(format.channels, value), frames);
}

void FakeSoundServer::Stream::deliver(const std::vector<float>& frame, uint32_t frames)
{
    std::vector<float> samples;
    for (uint32_t i = 0; i < frames; ++i)
        samples.insert(samples.end(), frame.begin(), frame.end());
    onData(samples.data(), frames);
}

void FakeSoundServer::Stream::deliver(const std::vector<float>& interleaved)
{
    onData(interleaved.data(), static_cast<uint32_t>(interleaved.size() / format.channels));
}

void FakeSoundServer::Stream::gap()
{
    if (onGap)
        onGap();
}
