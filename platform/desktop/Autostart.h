#pragma once

#include <QByteArray>

#include <string>

namespace platform {

// Starting the meter at login, the XDG way: an entry in the user's autostart folder,
// $XDG_CONFIG_HOME/autostart/com.quenfold.sonvale.desktop (~/.config/autostart without
// XDG_CONFIG_HOME), that starts this very program with its window hidden.
namespace Autostart {

QByteArray entryPath();

// Whether the entry is there (and not switched off by the desktop's own settings).
bool enabled();

// Writes the entry, whole or not at all, or removes it. On false, `error` says why.
bool setEnabled(bool on, std::string& error);

// The entry's text for a program at `program` (its Exec line quoted as the desktop entry
// format wants).
QByteArray entryFor(const QByteArray& program);

}  // namespace Autostart

}  // namespace platform
