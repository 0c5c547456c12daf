#include "capture/AudioSourceList.h"

#include <algorithm>

using namespace platform;

AudioSourceList::AudioSourceList(std::shared_ptr<SoundServer> soundServer) : server(std::move(soundServer))
{
    for (const SoundServer::Change change : {SoundServer::Change::devices, SoundServer::Change::sinkInputs})
        listeners.push_back(server->listen(change, [this] { read(); }));
    read();
}

AudioSourceList::~AudioSourceList()
{
    for (const SoundServer::ListenerID id : listeners)
        server->unlisten(id);
}

void AudioSourceList::read()
{
    ServerModel model = server->model();
    devices = std::move(model.sources);
    streams = std::move(model.sinkInputs);
    streams.erase(std::remove_if(streams.begin(), streams.end(), [](const SinkInput& s) { return s.application.empty(); }),
                  streams.end());
}
