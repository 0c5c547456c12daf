#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "controller/AppDelegate.h"
#include "platform/files/SettingsStore.h"
#include "support/FakeSoundServer.h"
#include "support/RecordingAlerts.h"
#include "support/RecordingNotifications.h"

// The application on fakes: an in-memory store, a scripted sound server (a default output and
// two inputs), recorded alerts and notifications, and a clock the test moves. A test may replace
// any before `launch`.
class FakeDesktop : public testing::Test {
public:
    void SetUp() override
    {
        defaults = store;  // the fixture's fakes afresh, for a test that sets it up again
        systemAudioCapture = true;
        soundServer->state.sources.clear();
        soundServer->addSource("mic-uid", "Desk Mic", 1);
        soundServer->addSource("usb-uid", "USB Audio Interface", 2);
    }
    void TearDown() override { app.reset(); }

    Services services()
    {
        return {defaults, alerts, [this] { return now; }, systemAudioCapture, soundServer, notifications};
    }

    AppDelegate& launch()
    {
        app = std::make_unique<AppDelegate>(services());
        app->applicationDidFinishLaunching();
        return *app;
    }

    std::shared_ptr<platform::MemorySettingsStore> store = std::make_shared<platform::MemorySettingsStore>();
    std::shared_ptr<platform::SettingsStore> defaults = store;  // the store the application is given
    std::shared_ptr<FakeSoundServer> soundServer = std::make_shared<FakeSoundServer>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    double now = 1000.0;
    bool systemAudioCapture = true;
    std::unique_ptr<AppDelegate> app;
};
