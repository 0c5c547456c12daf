#include "analysis/FileList.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace {

using Visited = std::set<std::pair<dev_t, ino_t>>;

QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Adds the files under `folder` (each name a path from it) to `found`, and its folders' files,
// each folder once.
void walk(const QByteArray& folder, Visited& visited, std::vector<FileEntry>& found)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        found.push_back({folder, "cannot read the folder: " + reason(), false});
        return;
    }
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    QByteArrayList folders;
    // readdir tells a failure only through errno, which the stat of a link to nowhere also
    // sets: it is cleared before each entry is read.
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = prefix + name;
        struct stat status {};
        if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
            if (visited.insert({status.st_dev, status.st_ino}).second)
                folders << path;
            continue;
        }
        found.push_back({path, {}, true});  // a link to nowhere fails when it is measured
    }
    if (errno != 0)
        found.push_back({folder, "cannot read the whole folder: " + reason(), false});
    ::closedir(dir);
    for (const QByteArray& inside : folders)
        walk(inside, visited, found);
}

}  // namespace

std::vector<FileEntry> listFiles(const QByteArrayList& paths, bool recursive, bool listed)
{
    std::vector<FileEntry> entries;
    for (const QByteArray& path : paths) {
        struct stat status {};
        if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            entries.push_back({path, {}, listed});
            continue;
        }
        if (!recursive) {
            entries.push_back({path, "it is a folder (add --recursive to measure the files in it)", false});
            continue;
        }
        Visited visited{{status.st_dev, status.st_ino}};
        std::vector<FileEntry> found;
        walk(path, visited, found);
        std::stable_sort(found.begin(), found.end(),
                         [](const FileEntry& a, const FileEntry& b) { return a.input < b.input; });
        entries.insert(entries.end(), found.begin(), found.end());
    }
    return entries;
}

bool readFileList(const QByteArray& list, bool nulSeparated, QByteArrayList& paths, QString& error)
{
    QFile file;
    const int fd = list == "-" ? 0 : ::open(list.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, list == "-" ? QFile::DontCloseHandle : QFile::AutoCloseHandle)) {
        error = "cannot read the list " + QString::fromLocal8Bit(list) + ": " + reason();
        return false;
    }
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = "cannot read the list " + QString::fromLocal8Bit(list) + ": " + file.errorString();
        return false;
    }
    for (QByteArray path : all.split(nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated && path.endsWith('\r'))
            path.chop(1);
        if (!path.isEmpty())
            paths << path;
    }
    return true;
}

bool passedOver(const FileEntry& entry, bool notAudio)
{
    return notAudio && entry.found && !hasMediaExtension(entry.input);
}

const std::set<QByteArray>& mediaExtensions()
{
    static const std::set<QByteArray> extensions = {
        "3g2", "3gp",  "aac", "ac3",  "aif", "aifc", "aiff", "amr", "ape",  "asf",  "au",  "avi", "bwf", "caf",
        "dff", "dsf",  "dts", "eac3", "f4a", "f4v",  "flac", "flv", "gsm",  "m2ts", "m4a", "m4b", "m4v", "mka",
        "mkv", "mov",  "mp2", "mp3",  "mp4", "mpa",  "mpc",  "mpeg", "mpg", "mts",  "mxf", "oga", "ogg", "ogv",
        "opus", "ra",  "rf64", "rm",  "snd", "spx",  "tak",  "ts",   "tta", "voc",  "vob", "w64", "wav", "wave",
        "weba", "webm", "wma", "wmv", "wv"};
    return extensions;
}

bool hasMediaExtension(const QByteArray& path)
{
    const std::set<QByteArray>& extensions = mediaExtensions();
    const qsizetype dot = path.lastIndexOf('.');
    if (dot < 0 || path.indexOf('/', dot) >= 0)
        return false;
    return extensions.count(path.mid(dot + 1).toLower()) > 0;
}
