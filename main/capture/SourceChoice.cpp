#include "capture/SourceChoice.h"

namespace {

constexpr std::string_view systemSetting = "system";
constexpr std::string_view devicePrefix = "device:";
constexpr std::string_view applicationPrefix = "app:";

// The rest of `setting` after `prefix`, where it starts so and names something.
bool named(const std::string& setting, std::string_view prefix)
{
    return setting.size() > prefix.size() && setting.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

SourceChoice SourceChoice::parse(const std::string& setting)
{
    if (setting == systemSetting)
        return systemAudio();
    if (named(setting, devicePrefix))
        return device(setting.substr(devicePrefix.size()));
    if (named(setting, applicationPrefix))
        return application(setting.substr(applicationPrefix.size()));
    return {Kind::unknown, setting};
}

std::string SourceChoice::setting() const
{
    switch (kind) {
    case Kind::system: return std::string(systemSetting);
    case Kind::device: return std::string(devicePrefix) + id;
    case Kind::application: return std::string(applicationPrefix) + id;
    case Kind::unknown: return id;
    }
    return id;
}
