#include "controller/Services.h"

#include "platform/ui/JsonDefaultsStore.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/SystemStrip.h"

Services Services::system()
{
    auto methods = std::make_shared<platform::ClassMethods>();
    platform::SystemStrip::registerPresentation(*methods);
    return {std::make_shared<platform::JsonDefaultsStore>(platform::JsonDefaultsStore::standardPath()),
            platform::messageBoxAlerts(), platform::mediaTime, true, std::move(methods),
            platform::connectToSessionServer(), platform::sessionNotifications()};
}
