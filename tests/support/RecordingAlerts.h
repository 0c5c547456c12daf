#pragma once

#include <string>
#include <vector>

#include "platform/ui/AlertPresenter.h"

// Records the alerts instead of showing them.
class RecordingAlerts : public platform::AlertPresenter {
public:
    struct Alert {
        std::string messageText;
        std::string informativeText;
    };
    void runWarning(const std::string& messageText, const std::string& informativeText) override
    {
        shown.push_back({messageText, informativeText});
    }
    std::vector<Alert> shown;
};
