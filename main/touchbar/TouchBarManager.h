#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TouchBar.h"

class MeterEngine;
class QMenu;
namespace platform {
class ClassMethods;
}  // namespace platform
class TouchBarLoudnessView;
class WaveformView;

// Puts the meter on touch bars: the window's bar (compact waveform, readout, reset
// button) and, on request, the same items system-wide, with a "LUFS" control-strip button
// that toggles them. The system-wide bar is reached through class methods and library
// functions looked up by name; a missing one skips its step silently.
class TouchBarManager : public platform::TouchBarDelegate {
public:
    static const std::string bundleIdentifier;
    static const std::string waveID;
    static const std::string loudID;
    static const std::string resetID;
    static const std::string trayID;

    // `methods`: the class methods the system-wide bar is reached through.
    TouchBarManager(std::shared_ptr<MeterEngine> meter, std::shared_ptr<const platform::ClassMethods> methods);
    ~TouchBarManager() override;
    TouchBarManager(const TouchBarManager&) = delete;
    TouchBarManager& operator=(const TouchBarManager&) = delete;

    // A new bar with this manager as delegate: waveform, readout, reset.
    std::unique_ptr<platform::TouchBar> makeTouchBar();
    // A new item for the identifier, or null for any other (the tray's included).
    std::shared_ptr<platform::TouchBarItem> touchBar(platform::TouchBar& bar, const std::string& identifier);
    std::shared_ptr<platform::TouchBarItem> makeItem(platform::TouchBar& bar, const std::string& identifier) override
    {
        return touchBar(bar, identifier);
    }

    void showSystemBar();
    void hideSystemBar();
    // Where the system-wide bar stands: along the "bottom" or "top" edge of the screen named
    // `screen` (the primary one while there is none by that name).
    void placeSystemBar(const std::string& edge, const std::string& screen);
    // What a right click on the system-wide bar opens.
    void setSystemBarMenu(QMenu* menu);
    void resetTapped();
    void acknowledgeTapped();
    void toggleSystemBar();
    void installControlStripButton();

    std::shared_ptr<MeterEngine> meter;
    // Every view made so far, oldest first; never removed. The manager owns them.
    std::vector<std::unique_ptr<WaveformView>> waveViews;
    std::vector<std::unique_ptr<TouchBarLoudnessView>> loudViews;
    std::unique_ptr<platform::TouchBar> systemBar;
    bool systemBarVisible = false;
    bool trayInstalled = false;
    std::function<void()> onReset;
    // Told when the readout is clicked while an alarm flashes on it.
    std::function<void()> onAcknowledge;
    // Told instead of toggling here when the "LUFS" button is pressed, so that whoever keeps
    // the strip's setting shows or hides it, whichever control is used.
    std::function<void()> onToggle;
    // Told the edge and the screen's name when the user has moved the system-wide bar.
    std::function<void(const std::string& edge, const std::string& screen)> onMoved;
    double seconds = 3.0;  // the compact waveform's span

    // The DFRFoundation handle: loaded on first use, once, kept even when null.
    void* dfr();
    bool dfrLoaded() const { return dfrHandle.has_value(); }

private:
    // Button actions refer to the manager without owning it and do nothing once it is gone.
    std::function<void()> action(void (TouchBarManager::*method)());

    // The first of `names` that the class answers.
    template <typename... Args>
    std::function<void(Args...)> firstClassMethod(const char* className, std::initializer_list<const char*> names) const;

    std::shared_ptr<const platform::ClassMethods> methods;
    std::optional<void*> dfrHandle;
    std::shared_ptr<TouchBarManager*> self;
};
