#pragma once

#include <memory>
#include <vector>

#include "platform/audio/SoundServer.h"

// What can be metered now, as the Audio Source menu lists it: the server's inputs (capture
// devices and outputs' monitors) and the playback streams. Read from the server's model, kept
// current from its reports: reading it never asks the server. Main thread only.
class AudioSourceList {
public:
    explicit AudioSourceList(std::shared_ptr<platform::SoundServer> server);
    ~AudioSourceList();  // listens no more
    AudioSourceList(const AudioSourceList&) = delete;
    AudioSourceList& operator=(const AudioSourceList&) = delete;

    const std::vector<platform::Source>& inputDevices() const { return devices; }
    // The streams whose application has a name (they could not be chosen again without).
    const std::vector<platform::SinkInput>& playbackStreams() const { return streams; }

private:
    void read();

    std::shared_ptr<platform::SoundServer> server;
    std::vector<platform::Source> devices;
    std::vector<platform::SinkInput> streams;
    std::vector<platform::SoundServer::ListenerID> listeners;
};
