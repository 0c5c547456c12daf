#pragma once

#include <QJsonObject>
#include <QString>

#include "platform/ui/DefaultsStore.h"

namespace platform {

// Settings in one JSON object in a file. Every write replaces the file atomically. A read
// parses the file again whenever it changed on disk. A file that is not a JSON object reads
// as empty and is moved aside (same name, ".corrupt" and a time stamp added) for the user;
// the next write makes a new one. Nothing here ever stops the application.
class JsonDefaultsStore : public DefaultsStore {
public:
    explicit JsonDefaultsStore(QString path);

    std::optional<DefaultsValue> object(const std::string& key) override;
    void setObject(const std::string& key, const DefaultsValue& value) override;

    const QString& path() const { return path_; }
    // The standard file: $XDG_CONFIG_HOME/Quenfold/Sonvale/settings.json.
    static QString standardPath();

private:
    const QJsonObject& current();

    QString path_;
    // What the cache was read from: the file's inode, change time and size. A write by
    // anyone replaces the file (new inode) or changes its time.
    struct Stamp {
        unsigned long long inode = 0;
        long long nanoseconds = -1;
        long long size = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);

    QJsonObject cache;
    Stamp cached;
};

}  // namespace platform
