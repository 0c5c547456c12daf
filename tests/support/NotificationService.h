#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

// A private session bus with the notification recorder (tests/tools) serving
// org.freedesktop.Notifications on it, and what it was told, call by call.
class NotificationService {
public:
    // One Notify call, as the recorder wrote it down.
    struct Told {
        QString icon;          // app_icon
        QString desktopEntry;  // the "desktop-entry" hint
        QString urgency;       // the "urgency" hint: "0", "1", "2", "none", or what it was instead of a byte
        QString summary, body;
    };

    NotificationService();
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Whether the bus and the recorder run; `problem` says why not.
    bool ready() const { return problem.isEmpty(); }
    QString problem;

    // A connection of the test's own to the bus.
    QDBusConnection connection() const;
    // Every call so far, oldest first.
    QVector<Told> told() const;

private:
    QTemporaryDir folder;
    QProcess bus, recorder;
    QString address;
};
