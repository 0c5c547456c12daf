#pragma once

#include <string>
#include <vector>

namespace platform {

// The description an aggregate device is created from. Each field is one key of the
// description; the key names are given beside them.
struct AggregateDeviceDescription {
    struct SubDevice {
        std::string uid;  // "uid"
    };
    struct SubTap {
        std::string uid;                 // "uid": the tap description's UUID string
        bool driftCompensation = false;  // "drift"
    };

    std::string name;                 // "name"
    std::string uid;                  // "uid"
    std::string mainSubDevice;        // "master": UID of the main sub-device
    bool isPrivate = false;           // "private"
    bool isStacked = false;           // "stacked"
    bool tapAutoStart = false;        // "tapautostart"
    std::vector<SubDevice> subDevices;  // "subdevices"
    std::vector<SubTap> taps;           // "taps"
};

}  // namespace platform
