#include "capture/AudioSourceError.h"

#include "platform/audio/AudioFailure.h"

AudioSourceError::AudioSourceError(bool withStatus, std::string text, int32_t status, const std::string& reason)
    : hasStatus(withStatus), text_(std::move(text)), status_(status)
{
    description = hasStatus ? text_ + " failed: " + reason : text_;
}

AudioSourceError AudioSourceError::osStatus(std::string step, int32_t status)
{
    return AudioSourceError(true, std::move(step), status, platform::failureText(status));
}

AudioSourceError AudioSourceError::message(std::string text)
{
    return AudioSourceError(false, std::move(text), 0, {});
}
