#include "controller/Services.h"

#include "platform/files/SettingsFile.h"
#include "platform/desktop/SystemServices.h"

Services Services::system()
{
    return {std::make_shared<platform::SettingsFile>(platform::SettingsFile::standardPath()),
            platform::messageBoxAlerts(), platform::mediaTime, true,
            platform::connectToSessionServer(), platform::sessionNotifications()};
}
