#include "capture/MeterAudioSource.h"

#include <algorithm>
#include <utility>

#include "capture/AudioSourceError.h"
#include "platform/eventloop/GuiQueue.h"

MeterAudioSource::Channels MeterAudioSource::recordedChannels(uint32_t channels, const std::vector<Loudspeaker>& map)
{
    const auto count = static_cast<uint32_t>(std::min<size_t>(channels, MeterEngine::maxChannels));
    if (count > 0 && map.size() == channels && count == channels)
        return {count, map, ChannelLayout(map, true)};
    return {count, {}, ChannelLayout::usual(count)};
}

bool MeterAudioSource::recordedOtherwise(const Channels& recorded, uint32_t channels,
                                         const std::vector<Loudspeaker>& map)
{
    const Channels now = recordedChannels(channels, map);
    return now.count != recorded.count || now.map != recorded.map;
}

void MeterAudioSource::ended(const AudioSourceError& error)
{
    if (std::exchange(endTold, true))
        return;
    platform::GuiQueue::async([weak = std::weak_ptr<MeterAudioSource*>(self), error] {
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
