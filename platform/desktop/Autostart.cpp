#include "platform/desktop/Autostart.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QFile>
#include <QUtf8StringView>

#include "platform/files/FileWriting.h"

namespace platform::Autostart {

namespace {

constexpr const char* entryName = "com.quenfold.sonvale.desktop";

QByteArray autostartFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return QByteArray(config) + "/autostart";
    const char* home = std::getenv("HOME");
    return QByteArray(home ? home : "") + "/.config/autostart";
}

// An argument of an Exec line: quoted where it holds a reserved character, with the
// characters a quoted argument must escape escaped, and every % doubled.
QByteArray execArgument(const QByteArray& argument)
{
    QByteArray escaped = argument;
    escaped.replace('%', "%%");
    const QByteArrayView reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool plain = !argument.isEmpty() &&
                       std::none_of(argument.begin(), argument.end(), [&](char c) { return reserved.contains(c); });
    if (plain)
        return escaped;
    QByteArray quoted = "\"";
    for (const char c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A value of a desktop entry is itself escaped, after the Exec line's own quoting: a
// backslash is written twice, and a line break or tab as \n or \t so the line stays one.
QByteArray entryValue(const QByteArray& text)
{
    QByteArray value;
    for (const char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

// This program's path. One replaced while running (an upgrade) reads "… (deleted)": the
// path is kept where a program is there again. A path that is not UTF-8 cannot stand in a
// desktop entry; it, and one with no program, fall back to the name, which the login
// session finds on its PATH.
QByteArray thisProgram()
{
    std::error_code failed;
    QByteArray program = QByteArray::fromStdString(std::filesystem::read_symlink("/proc/self/exe", failed).string());
    if (program.endsWith(" (deleted)"))
        program.chop(int(std::strlen(" (deleted)")));
    if (failed || !QUtf8StringView(program).isValidUtf8() || ::access(program.constData(), X_OK) != 0)
        return "sonvale";
    return program;
}

// Whether the entry's own lines switch it off: a desktop's settings may keep the file and
// write Hidden=true or X-GNOME-Autostart-enabled=false in it.
bool switchedOff(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return true;
    }
    return false;
}

}  // namespace

QByteArray entryPath()
{
    return autostartFolder() + '/' + entryName;
}

QByteArray entryFor(const QByteArray& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Sonvale\n"
           "Comment=The loudness meter, started at login with its window hidden\n"
           "Exec=" + entryValue(execArgument(program)) + " --hidden\n"
           "Icon=com.quenfold.sonvale\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool enabled()
{
    QFile entry(QString::fromLocal8Bit(entryPath()));
    return entry.open(QIODevice::ReadOnly) && !switchedOff(entry.read(64 * 1024));
}

bool setEnabled(bool on, std::string& error)
{
    const QByteArray path = entryPath();
    if (!on) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            error = "Could not remove " + path.toStdString() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const QByteArray folder = autostartFolder();
    std::error_code failed;
    std::filesystem::create_directories(folder.toStdString(), failed);
    if (failed) {
        error = "Could not make " + folder.toStdString() + ": " + failed.message();
        return false;
    }
    if (const std::optional<std::string> why = replaceFile(path, entryFor(thisProgram()))) {
        error = "Could not write " + path.toStdString() + ": " + *why;
        return false;
    }
    return true;
}

}  // namespace platform::Autostart
