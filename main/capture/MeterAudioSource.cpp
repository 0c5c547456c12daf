#include "capture/MeterAudioSource.h"

#include <utility>

#include "capture/AudioSourceError.h"
#include "platform/ui/MainQueue.h"

void MeterAudioSource::ended(const AudioSourceError& error)
{
    if (std::exchange(endTold, true))
        return;
    platform::MainQueue::async([weak = std::weak_ptr<MeterAudioSource*>(self), error] {
        if (const auto source = weak.lock(); source && (*source)->onEnded) {
            const auto tell = (*source)->onEnded;  // the call may let the source go
            tell(error);
        }
    });
}

void MeterAudioSource::endWith(platform::CaptureStream& recording, std::string step)
{
    recording.onChange = [this, &recording, step = std::move(step)] {
        if (recording.state() == platform::CaptureStream::State::ended)
            ended(AudioSourceError::failed(step, recording.error().value_or(platform::AudioError{})));
    };
}
