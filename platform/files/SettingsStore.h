#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// One value of a record: a number, a boolean or a string.
using DefaultsScalar = std::variant<double, bool, std::string>;
// A record: values under names of their own, as one entry of a list (a meter: its source and
// its own target).
using DefaultsRecord = std::map<std::string, DefaultsScalar>;

// A stored setting: a number, a boolean, a string, a list of strings or a list of records.
using DefaultsValue =
    std::variant<double, bool, std::string, std::vector<std::string>, std::vector<DefaultsRecord>>;

// The user's defaults: typed values under string keys. A value written by anyone is seen by
// the next read (for the file, once the change on disk has been noticed).
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<DefaultsValue> object(const std::string& key) = 0;
    virtual void setObject(const std::string& key, const DefaultsValue& value) = 0;

    void setBool(const std::string& key, bool value) { setObject(key, DefaultsValue(value)); }
    // The value when it is a string; nothing for a missing key or another type.
    std::optional<std::string> string(const std::string& key);
    // The value when it is a number.
    std::optional<double> number(const std::string& key);
    // The value when it is a boolean.
    std::optional<bool> boolean(const std::string& key);
    std::optional<std::vector<std::string>> strings(const std::string& key);
    // The value when it is a list of records.
    std::optional<std::vector<DefaultsRecord>> records(const std::string& key);

    // Told, in words for the user, the first time a value could not be saved (once per store,
    // so once per run for the application's). The value applies all the same.
    std::function<void(const std::string& message)> onSaveFailed;
};

// Settings kept in memory only.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<DefaultsValue> object(const std::string& key) override;
    void setObject(const std::string& key, const DefaultsValue& value) override;

private:
    std::map<std::string, DefaultsValue> values;
};

}  // namespace platform
