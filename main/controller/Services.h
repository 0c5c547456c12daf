#pragma once

#include <functional>
#include <memory>

#include "platform/audio/SoundServer.h"
#include "platform/desktop/AlertPresenter.h"
#include "platform/files/SettingsStore.h"
#include "platform/desktop/DesktopNotifications.h"

// What the application is given of the system instead of reaching for it: where the settings
// live, how alerts show, the clock, whether everything played can be captured and the sound
// server. main builds the system's own (see `system`); tests build their own.
struct Services {
    std::shared_ptr<platform::SettingsStore> defaults;
    std::shared_ptr<platform::AlertPresenter> alerts;
    std::function<double()> clock;  // seconds on a monotonic clock
    // Whether everything the computer plays can be captured: true on every PulseAudio or
    // PipeWire server (the default output's monitor).
    bool systemAudioCapture = true;
    std::shared_ptr<platform::SoundServer> soundServer;
    // Where the alarms are told; none tells nothing.
    std::shared_ptr<platform::DesktopNotifications> notifications;

    // The settings file in the user's configuration folder, message boxes, the monotonic clock,
    // the session's sound server and its notification service.
    static Services system();
};
