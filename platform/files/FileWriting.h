#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace platform {

// Files written whole or not at all. Paths are bytes, as the system has them: a name that is
// not UTF-8, or holds a newline, is written where it says.
//
// Every write goes to a private temporary file beside the target first (created anew, never
// through a link), is checked to the last byte and synced to disk, and only then takes the
// target's name. On any failure the temporary file is removed and the target is untouched.

// A folder held open: every file made through it lands in that folder, whatever happens to its
// path meanwhile.
class FileFolder {
public:
    explicit FileFolder(const QByteArray& path);
    ~FileFolder();
    FileFolder(const FileFolder&) = delete;
    FileFolder& operator=(const FileFolder&) = delete;

    // Empty when the folder is open, else the system's reason ("No such file or directory").
    const std::string& error() const { return openError; }

    enum class Made { file, nameTaken, failed };
    // Makes a new file `name` holding `bytes`. Never replaces or writes through anything that
    // already has that name (a file, a link, a folder): that is `nameTaken`. On `failed`,
    // `reason` is the system's reason and nothing is left behind.
    Made create(const QByteArray& name, const QByteArray& bytes, std::string& reason);
    // Replaces `name` with a file holding `bytes`, keeping its permissions; the old file stays
    // exactly as it was until the new one is complete on disk. On false, `reason` says why.
    bool replace(const QByteArray& name, const QByteArray& bytes, std::string& reason);
    // Removes a file this folder made (when a set of files cannot be completed).
    void remove(const QByteArray& name);

private:
    int fd = -1;
    std::string openError;
};

// FileFolder::replace for the file at `path`. Returns the system's reason on failure.
std::optional<std::string> replaceFile(const QByteArray& path, const QByteArray& bytes);

}  // namespace platform
