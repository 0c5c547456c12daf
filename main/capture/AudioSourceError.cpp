#include "capture/AudioSourceError.h"

AudioSourceError::AudioSourceError(bool withStatus, std::string text, int32_t status)
    : hasStatus(withStatus), text_(std::move(text)), status_(status)
{
    // std::to_string prints a plain signed decimal whatever the locale: a four-character
    // code stays a number.
    description = hasStatus ? text_ + " failed (OSStatus " + std::to_string(status_) + ")" : text_;
}

AudioSourceError AudioSourceError::osStatus(std::string step, int32_t status)
{
    return AudioSourceError(true, std::move(step), status);
}

AudioSourceError AudioSourceError::message(std::string text)
{
    return AudioSourceError(false, std::move(text), 0);
}
