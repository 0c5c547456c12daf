#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "controller/AppDelegate.h"
#include "platform/ui/ClassMethods.h"
#include "platform/ui/DefaultsStore.h"
#include "support/FakeSoundServer.h"
#include "support/RecordingAlerts.h"
#include "support/RecordingNotifications.h"

// The application on fakes: an in-memory store, a scripted sound server (a default output and
// three inputs), recorded alerts and notifications, a clock the test moves, and strip methods that count their
// calls. A test may replace any before `launch`.
class FakeDesktop : public testing::Test {
public:
    void SetUp() override
    {
        using namespace platform;
        defaults = store;  // the fixture's fakes afresh, for a test that sets it up again
        systemAudioCapture = true;
        methods->add<TouchBar*, const std::string&>(touchBarClass, "presentSystemModalTouchBar:systemTrayItemIdentifier:",
                                                    [this](TouchBar*, const std::string&) { ++stripShows; });
        methods->add<TouchBar*>(touchBarClass, "minimizeSystemModalTouchBar:", [this](TouchBar*) { ++stripHides; });
        soundServer->state.sources.clear();
        soundServer->addSource("mic-uid", "Desk Mic", 1);
        soundServer->addSource("bh-uid", "BlackHole 2ch", 2);
        soundServer->addSource("lb-uid", "USB LOOPBACK", 2);
    }
    void TearDown() override { app.reset(); }

    Services services()
    {
        return {defaults, alerts, [this] { return now; }, systemAudioCapture, methods, soundServer, notifications};
    }

    AppDelegate& launch()
    {
        app = std::make_unique<AppDelegate>(services());
        app->applicationDidFinishLaunching();
        return *app;
    }

    std::shared_ptr<platform::MemoryDefaultsStore> store = std::make_shared<platform::MemoryDefaultsStore>();
    std::shared_ptr<platform::DefaultsStore> defaults = store;  // the store the application is given
    std::shared_ptr<FakeSoundServer> soundServer = std::make_shared<FakeSoundServer>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
    double now = 1000.0;
    bool systemAudioCapture = true;
    std::shared_ptr<platform::ClassMethods> methods = std::make_shared<platform::ClassMethods>();
    int stripShows = 0;
    int stripHides = 0;
    std::unique_ptr<AppDelegate> app;
};
