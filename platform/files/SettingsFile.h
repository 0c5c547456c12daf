#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

#include "platform/files/SettingsStore.h"

class QFileSystemWatcher;

namespace platform {

// Settings in one JSON object in a file, kept in memory between changes. Every write replaces
// the file atomically. A key with a dot names a member of an object: "alarms.quiet" is "quiet"
// in the object under "alarms".
//
// The file and its folder are watched: a change on disk by anyone marks the values stale, and
// the next read after that notification has been delivered (on this thread's event loop) reads
// the file again. Reads in between touch nothing on disk, so reading 60 times a second costs
// nothing. Where nothing can be watched (no event loop, no folder yet) the file is looked at
// no more than four times a second instead.
//
// Another program may be caught halfway through writing the file. A file that does not parse
// leaves the last good values in place and is looked at again after `settlePause`; only when
// it has not changed over the pause and still is not a JSON object is it taken as damaged:
// moved aside (same name, ".corrupt-" and a time stamp added) for the user, and the defaults
// are used. The next write makes a new file. An empty file is never taken as damaged: it is a
// file being written, and the last good values (or the defaults) stay.
//
// A value that cannot be written (read-only folder, full disk) applies all the same for the
// rest of the run, above what the file holds, and `onSaveFailed` hears of the first such
// failure. A later write that succeeds saves those values too. Nothing here ever stops the
// application.
class SettingsFile : public SettingsStore {
public:
    explicit SettingsFile(QString path);
    ~SettingsFile() override;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    std::optional<DefaultsValue> object(const std::string& key) override;
    void setObject(const std::string& key, const DefaultsValue& value) override;

    const QString& path() const { return path_; }
    // The standard file: $XDG_CONFIG_HOME/Quenfold/Sonvale/settings.json.
    static QString standardPath();

    // How long a file that does not parse must keep still before it counts as damaged: far
    // longer than any writer takes between two parts of one save.
    static constexpr std::chrono::milliseconds settlePause{300};

private:
    using Clock = std::chrono::steady_clock;

    // What a look at the file saw: its inode, modification time and size (-1: no file), and
    // whether it is a plain file.
    struct Stamp {
        unsigned long long inode = 0;
        long long nanoseconds = -1;
        long long size = -1;
        bool regular = false;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);

    const QJsonObject& current();
    void load();
    void watch();
    void saveFailed(const QString& reason);

    QString path_;
    QString folder_;

    QJsonObject disk;     // the last good values read from (or written to) the file
    QJsonObject unsaved;  // values that could not be written, by their whole key, above `disk`
    bool toldSaveFailed = false;

    // Set by a notification (or, without one, by a look); the next read loads the file.
    bool stale = true;
    QPointer<QFileSystemWatcher> watcher;  // a child of the application, gone with it
    unsigned long long watchedInode = 0;
    bool watching = false;  // the folder, and the file when there is one
    Stamp loaded;           // what the last load saw, for looks without notifications
    Clock::time_point lastLook;

    // A file that did not parse, as first seen: its stamp, its text and when.
    struct Suspect {
        Stamp stamp;
        QByteArray text;
        Clock::time_point since;
    };
    std::optional<Suspect> suspect;
};

}  // namespace platform
