#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "capture/CA.h"
#include "platform/audio/CoreAudioTypes.h"

// What can be metered now, as the Audio Source menu lists it: the input devices and the
// playback streams. Listed once, then kept current from the layer's reports of devices and
// streams that come, go or change; reading it never asks the server. Main thread only.
class AudioSourceList {
public:
    AudioSourceList();
    ~AudioSourceList();  // listens no more
    AudioSourceList(const AudioSourceList&) = delete;
    AudioSourceList& operator=(const AudioSourceList&) = delete;

    const std::vector<CA::InputDevice>& inputDevices() const { return devices; }
    const std::vector<CA::PlaybackStream>& playbackStreams() const { return streams; }

    // Told after the lists changed.
    std::function<void()> onChange;

private:
    void listDevices();
    void listStreams();

    std::vector<CA::InputDevice> devices;
    std::vector<CA::PlaybackStream> streams;
    platform::PropertyListenerID devicesListener = 0;
    platform::PropertyListenerID streamsListener = 0;
    std::shared_ptr<AudioSourceList*> self;  // what the listeners reach it by
};
