#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Loudness tags written into audio files through TagLib, without touching a byte of the audio,
// and without ever leaving a file half written: the tags go into a copy beside the file, which
// takes the file's name only once it is complete on disk. Paths are as the system has them.

// The kinds of file that take tags here, by their name's ending and what TagLib reads in them.
enum class TagFormat { none, flac, oggVorbis, opus, mp3, mp4, wavPack };
TagFormat tagFormatOf(const std::string& path);
const char* nameOf(TagFormat format);  // "FLAC", "Opus", ...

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

struct TagChange {
    std::vector<std::pair<std::string, std::string>> set;  // key (upper case), text
    std::vector<std::string> remove;                       // keys taken away first, any case
};

// Writes `change` into the file at `path` when it is still as `measured` saw it. Its owner and
// mode are kept (the owner where the system lets us), and its modification time too with
// `keepTime`. Refused, the file untouched: a file whose mode has no write permission (even
// for root, who could write it: the mode says it is not to change), one in a folder without
// write permission, one that changed, and anything the disk or TagLib could not complete.
// Returns why, or nothing when the file has its tags.
std::optional<std::string> writeTags(const std::string& path, const FileState& measured, const TagChange& change,
                                     bool keepTime);

// The tags of `keys` as TagLib reads them in the file (for a check, and the tests): key, text,
// one pair per value found, in any case the file spells the key.
std::vector<std::pair<std::string, std::string>> readTags(const std::string& path, const std::vector<std::string>& keys);

}  // namespace platform
