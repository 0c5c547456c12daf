#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/FileRewrite.h"

namespace platform {

// Loudness tags written into audio files through TagLib, without touching a byte of the audio,
// and without ever leaving a file half written (FileRewrite.h). Paths are as the system has them.

// The kinds of file that take tags here, by their name's ending and what TagLib reads in them.
enum class TagFormat { none, flac, oggVorbis, opus, mp3, mp4, wavPack };
TagFormat tagFormatOf(const std::string& path);

struct TagChange {
    std::vector<std::pair<std::string, std::string>> set;  // key (upper case), text
    std::vector<std::string> remove;                       // keys taken away first, any case
};

// Writes `change` into the file at `path`, through rewriteThroughCopy, when it is still as
// `measured` saw it; the tagged copy must read back as written, its audio of the same length,
// rate and channels, before it takes the file's place. Returns why not, or nothing when the
// file has its tags.
std::optional<std::string> writeTags(const std::string& path, const FileState& measured, const TagChange& change,
                                     bool keepTime);

// The tags of `keys` as TagLib reads them in the file (for a check, and the tests): key, text,
// one pair per value found, in any case the file spells the key.
std::vector<std::pair<std::string, std::string>> readTags(const std::string& path, const std::vector<std::string>& keys);

}  // namespace platform
