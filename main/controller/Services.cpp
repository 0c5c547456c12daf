#include "controller/Services.h"

#include "platform/ui/JsonDefaultsStore.h"
#include "platform/ui/SystemServices.h"

Services Services::system()
{
    return {std::make_shared<platform::JsonDefaultsStore>(platform::JsonDefaultsStore::standardPath()),
            platform::messageBoxAlerts(), platform::mediaTime, true,
            platform::connectToSessionServer(), platform::sessionNotifications()};
}
