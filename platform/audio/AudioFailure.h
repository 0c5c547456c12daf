#pragma once

#include <string>

#include "platform/audio/CoreAudioTypes.h"

namespace platform {

// What a person is told about a failed audio call: plain words for the status, and the sound
// server's own words for the failure where it gave some, e.g. "the sound server is not running
// or does not answer (Connection refused)". Never a bare status number.
//
// The server's words are noted by the layer on the thread that made the failing call, just
// before it returns the status, and read (once) by that same thread: like errno, they belong
// to the latest failure of the calling thread and only to a status equal to the noted one.
std::string failureText(OSStatus status);

// Plain words for a status alone.
std::string statusReason(OSStatus status);

// Notes the server's words for a failure the calling thread is about to return.
void noteServerError(OSStatus status, std::string text);

}  // namespace platform
