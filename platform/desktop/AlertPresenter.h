#pragma once

#include <memory>
#include <string>

class QWidget;

namespace platform {

// Shows modal alerts. The real ones are message boxes; tests put in their own. Every text is
// shown as plain text, whatever it holds.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // The window every alert opens over from now on: above it, centred on it, tied to it (an
    // always-on-top window would otherwise hide an alert that still takes the keyboard).
    virtual void openOver(QWidget* window) = 0;

    // A warning with `messageText` as its headline and `informativeText` below; returns
    // when the user has dismissed it.
    virtual void runWarning(const std::string& messageText, const std::string& informativeText) = 0;
    // The application's about panel: its name, version and maker.
    virtual void runAbout(const std::string& title, const std::string& text) = 0;
    // Tells that files were written into `folder` (a path as the system names it), with a
    // button that opens the folder in the desktop's file manager; returns when dismissed.
    virtual void runSaved(const std::string& messageText, const std::string& informativeText,
                          const std::string& folder) = 0;
};

// The real one: warnings and the about panel as message boxes.
std::shared_ptr<AlertPresenter> messageBoxAlerts();

}  // namespace platform
