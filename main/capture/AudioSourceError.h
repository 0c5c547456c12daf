#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Why a capture source could not start: a platform call that returned a status other than
// noErr (with the step that was being attempted), or a failure with a message of its own.
// Its description is what the user sees.
class AudioSourceError : public std::exception {
public:
    // Takes the audio layer's words for `status` (with the sound server's own, where it gave
    // some) from the failure the calling thread has just seen.
    static AudioSourceError osStatus(std::string step, int32_t status);
    static AudioSourceError message(std::string text);

    bool isOSStatus() const { return hasStatus; }
    const std::string& text() const { return text_; }  // the step, or the whole message
    int32_t status() const { return status_; }         // 0 for a message

    // "<step> failed: <what went wrong, in plain words>", or the message unchanged.
    const std::string& errorDescription() const { return description; }
    const char* what() const noexcept override { return description.c_str(); }

    bool operator==(const AudioSourceError& other) const
    {
        return hasStatus == other.hasStatus && text_ == other.text_ && status_ == other.status_;
    }

private:
    AudioSourceError(bool hasStatus, std::string text, int32_t status, const std::string& reason);

    bool hasStatus;
    std::string text_;
    int32_t status_;
    std::string description;
};
