#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TapMuteBehavior : int {
    unmuted = 0,  // the tapped audio keeps playing on its device
    muted = 1,
};

// What a process tap captures and how it shows itself.
struct TapDescription {
    // A stereo mix of every process's output but those listed.
    static TapDescription stereoGlobalTapButExcludeProcesses(std::vector<uint32_t> processes)
    {
        TapDescription d;
        d.excludedProcesses = std::move(processes);
        d.stereoMixdown = true;
        d.global = true;
        return d;
    }

    // A stereo mix of the output of the processes listed (process objects).
    static TapDescription stereoMixdownOfProcesses(std::vector<uint32_t> processes)
    {
        TapDescription d;
        d.processes = std::move(processes);
        d.stereoMixdown = true;
        return d;
    }

    std::vector<uint32_t> processes;
    std::vector<uint32_t> excludedProcesses;
    bool stereoMixdown = false;
    bool global = false;
    std::string uuid;  // string form, as uuidString gives it
    std::string name;
    bool isPrivate = false;
    TapMuteBehavior muteBehavior = TapMuteBehavior::unmuted;
};

}  // namespace platform
