#include "platform/ui/Autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/ui/FileWriting.h"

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
    const bool plain = !argument.isEmpty() && argument.indexOf(QByteArrayView(" \t\n\"'\\><~|&;$*?#()`")) < 0;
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

QByteArray thisProgram()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? QByteArray("sonvale") : QByteArray::fromStdString(program.string());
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
           "Exec=" + execArgument(program) + " --hidden\n"
           "Icon=com.quenfold.sonvale\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool enabled()
{
    struct stat status {};
    return ::stat(entryPath().constData(), &status) == 0 && S_ISREG(status.st_mode);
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
