#pragma once

#include <string>

// What the user chose to meter, as the "source" setting stores it: "system" (everything the
// default output plays), "device:<uid>" (one input), "app:<name>" (one application's
// streams). Any other stored text is kept as it is and starts nothing.
struct SourceChoice {
    enum class Kind { system, device, application, unknown };

    Kind kind = Kind::system;
    std::string id;  // the device's UID, the application's name, or the unknown text whole

    static SourceChoice systemAudio() { return {}; }
    static SourceChoice device(std::string uid) { return {Kind::device, std::move(uid)}; }
    static SourceChoice application(std::string name) { return {Kind::application, std::move(name)}; }

    static SourceChoice parse(const std::string& setting);
    std::string setting() const;

    bool operator==(const SourceChoice&) const = default;
};
