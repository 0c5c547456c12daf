#pragma once

#include <memory>
#include <string>

namespace platform {

// Shows modal alerts. The real one is a warning QMessageBox; tests put in their own.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // A warning with `messageText` as its headline and `informativeText` below; returns
    // when the user has dismissed it.
    virtual void runWarning(const std::string& messageText, const std::string& informativeText) = 0;
    // The application's about panel: its name, version and maker.
    virtual void runAbout(const std::string& title, const std::string& text) = 0;
};

// The real one: warnings and the about panel as message boxes.
std::shared_ptr<AlertPresenter> messageBoxAlerts();

}  // namespace platform
