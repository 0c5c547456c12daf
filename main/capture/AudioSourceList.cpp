#include "capture/AudioSourceList.h"

#include "platform/audio/AudioHardware.h"

using namespace platform;

AudioSourceList::AudioSourceList() : self(std::make_shared<AudioSourceList*>(this))
{
    // Listening first: a change while the lists are read is heard of.
    AudioHardware& hardware = AudioHardware::shared();
    hardware.addPropertyListener(
        kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyDevices),
        [weak = std::weak_ptr<AudioSourceList*>(self)] {
            if (const auto list = weak.lock())
                (*list)->listDevices();
        },
        devicesListener);
    hardware.addPropertyListener(
        kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyProcessObjectList),
        [weak = std::weak_ptr<AudioSourceList*>(self)] {
            if (const auto list = weak.lock())
                (*list)->listStreams();
        },
        streamsListener);
    devices = CA::inputDevices();
    streams = CA::playbackStreams();
}

AudioSourceList::~AudioSourceList()
{
    AudioHardware& hardware = AudioHardware::shared();
    if (devicesListener)
        hardware.removePropertyListener(kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyDevices),
                                        devicesListener);
    if (streamsListener)
        hardware.removePropertyListener(kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyProcessObjectList),
                                        streamsListener);
}

void AudioSourceList::listDevices()
{
    devices = CA::inputDevices();
    if (onChange)
        onChange();
}

void AudioSourceList::listStreams()
{
    streams = CA::playbackStreams();
    if (onChange)
        onChange();
}
