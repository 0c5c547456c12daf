#include "platform/files/SettingsStore.h"

namespace platform {

std::optional<std::string> SettingsStore::string(const std::string& key)
{
    const auto value = object(key);
    if (value && std::holds_alternative<std::string>(*value))
        return std::get<std::string>(*value);
    return std::nullopt;
}

std::optional<double> SettingsStore::number(const std::string& key)
{
    const auto value = object(key);
    if (value && std::holds_alternative<double>(*value))
        return std::get<double>(*value);
    return std::nullopt;
}

std::optional<bool> SettingsStore::boolean(const std::string& key)
{
    const auto value = object(key);
    if (value && std::holds_alternative<bool>(*value))
        return std::get<bool>(*value);
    return std::nullopt;
}

std::optional<std::vector<std::string>> SettingsStore::strings(const std::string& key)
{
    const auto value = object(key);
    if (value && std::holds_alternative<std::vector<std::string>>(*value))
        return std::get<std::vector<std::string>>(*value);
    return std::nullopt;
}

std::optional<std::vector<DefaultsRecord>> SettingsStore::records(const std::string& key)
{
    const auto value = object(key);
    if (value && std::holds_alternative<std::vector<DefaultsRecord>>(*value))
        return std::get<std::vector<DefaultsRecord>>(*value);
    return std::nullopt;
}

std::optional<DefaultsValue> MemorySettingsStore::object(const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<DefaultsValue>(it->second);
}

void MemorySettingsStore::setObject(const std::string& key, const DefaultsValue& value)
{
    values[key] = value;
}

}  // namespace platform
