#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/audio/SoundServer.h"

// Why a capture source could not start or stopped: a request the sound server refused (with
// the step that was being attempted and the server's own words), or a failure with a message
// of its own. Its description is what the user sees.
class AudioSourceError : public std::exception {
public:
    static AudioSourceError failed(std::string step, platform::AudioError error);
    static AudioSourceError message(std::string text);

    // The server's kind of failure; none for a message.
    const std::optional<platform::AudioError::Kind>& kind() const { return kind_; }
    // The sound server is not running or does not answer: waited for, not shown as an error.
    bool serverMissing() const { return kind_ == platform::AudioError::Kind::notRunning; }
    const std::string& text() const { return text_; }  // the step, or the whole message

    // "<step> failed: <what went wrong, in plain words> (<the server's words>)", or the
    // message unchanged.
    const std::string& errorDescription() const { return description; }
    const char* what() const noexcept override { return description.c_str(); }

    bool operator==(const AudioSourceError& other) const
    {
        return kind_ == other.kind_ && text_ == other.text_ && description == other.description;
    }

private:
    AudioSourceError(std::optional<platform::AudioError::Kind> kind, std::string text, std::string description);

    std::optional<platform::AudioError::Kind> kind_;
    std::string text_;
    std::string description;
};
