#pragma once

#include <string>
#include <vector>

#include "platform/desktop/AlertPresenter.h"

// Records the alerts instead of showing them.
class RecordingAlerts : public platform::AlertPresenter {
public:
    void openOver(QWidget* window) override { over = window; }
    struct Alert {
        std::string messageText;
        std::string informativeText;
    };
    void runWarning(const std::string& messageText, const std::string& informativeText) override
    {
        shown.push_back({messageText, informativeText});
    }
    void runAbout(const std::string& title, const std::string& text) override { abouts.push_back({title, text}); }
    void runSaved(const std::string& messageText, const std::string& informativeText,
                  const std::string& folder) override
    {
        saved.push_back({messageText, informativeText});
        savedFolders.push_back(folder);
    }
    std::vector<Alert> shown;
    std::vector<Alert> abouts;
    std::vector<Alert> saved;
    std::vector<std::string> savedFolders;
    QWidget* over = nullptr;
};
