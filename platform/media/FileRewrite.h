#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What a file is at one moment, to tell whether it changed since: the same file (device and
// inode), its size and its modification time, and the time of its last change of any kind,
// which no one can set back: a file rewritten and given its old modification time again
// changed too.
struct FileState {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileState of(const std::string& path);  // following links, as the file is read
    bool operator==(const FileState& other) const;
};

// Changes the file at `path` (the one a link names; the link stays) without ever leaving it half
// changed: `change` works on a hidden copy beside it (made anew, O_EXCL), which is synced to disk
// and takes the file's name only once `change` succeeded. The copy gets the file's owner (where
// the system lets us) and mode, and with `keepTime` its modification time. Refused, the file
// untouched: a file whose mode gives no one write permission (even for root, who could write it:
// the mode says it is not to change), one in a folder whose mode gives none, one that is not as
// `measured` saw it, one whose disk lacks room for the copy and `room` bytes more, and anything
// the disk or `change` could not complete. Returns why, or nothing when it is done.
std::optional<std::string> rewriteThroughCopy(const std::string& path, const FileState& measured, off_t room,
                                              bool keepTime,
                                              const std::function<std::optional<std::string>(const std::string& copy)>& change);

}  // namespace platform
