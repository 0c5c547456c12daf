#include "capture/AudioSourceError.h"

using platform::AudioError;

namespace {

std::string reason(AudioError::Kind kind)
{
    switch (kind) {
    case AudioError::Kind::notRunning: return "the sound server is not running or does not answer";
    case AudioError::Kind::noTarget: return "the device is gone or cannot be recorded";
    case AudioError::Kind::unsupported: return "the sound server cannot deliver the sample format";
    case AudioError::Kind::failed: return "the sound server refused the request";
    }
    return "the sound server refused the request";
}

}  // namespace

AudioSourceError::AudioSourceError(std::optional<AudioError::Kind> kind, std::string text, std::string description)
    : kind_(kind), text_(std::move(text)), description(std::move(description))
{
}

AudioSourceError AudioSourceError::failed(std::string step, AudioError error)
{
    std::string description = step + " failed: " + reason(error.kind);
    if (!error.text.empty())
        description += " (" + error.text + ")";
    return AudioSourceError(error.kind, std::move(step), std::move(description));
}

AudioSourceError AudioSourceError::message(std::string text)
{
    std::string description = text;
    return AudioSourceError(std::nullopt, std::move(text), std::move(description));
}
