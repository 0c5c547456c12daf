#include "platform/audio/AudioFailure.h"

#include <utility>

namespace platform {

namespace {

struct ServerError {
    OSStatus status = noErr;
    std::string text;
};

thread_local ServerError latest;

}  // namespace

std::string statusReason(OSStatus status)
{
    switch (status) {
    case kAudioHardwareNotRunningError: return "the sound server is not running or does not answer";
    case kAudioHardwareUnspecifiedError: return "the sound server refused the request";
    case kAudioHardwareUnknownPropertyError: return "the device does not report that property";
    case kAudioHardwareBadPropertySizeError: return "the device reported more than expected";
    case kAudioHardwareIllegalOperationError: return "the audio system is not in a state to do that";
    case kAudioHardwareBadObjectError: return "the audio device or stream is no longer known";
    case kAudioHardwareBadDeviceError: return "the device is gone or cannot be recorded";
    case kAudioDeviceUnsupportedFormatError: return "the sound server cannot deliver the sample format";
    case kAudio_ParamError: return "the request was incomplete";
    case kAudioUnitErr_InvalidProperty: return "the audio input does not accept that setting";
    default: return "unexpected error " + std::to_string(status);
    }
}

std::string failureText(OSStatus status)
{
    std::string text = statusReason(status);
    if (latest.status == status && !latest.text.empty())
        text += " (" + latest.text + ")";
    latest = {};
    return text;
}

void noteServerError(OSStatus status, std::string text)
{
    latest = {status, std::move(text)};
}

}  // namespace platform
