#include "platform/media/TagWriter.h"

#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// Room kept beyond the file's own size for the copy: the tags themselves, and a format whose
// tags grow past their padding rewrites what follows them.
constexpr off_t roomForTags = 1 << 20;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : lower(path.substr(dot + 1));
}

TagLib::String text(const std::string& utf8)
{
    return TagLib::String(utf8, TagLib::String::UTF8);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// iTunes keeps these as freeform atoms in its own namespace, their names in lower case as the
// players that read them (and FFmpeg) expect.
TagLib::String freeformKey(const std::string& key)
{
    return text("----:com.apple.iTunes:" + lower(key));
}

// Each format's tag, as a TagLib file of it opened on the path gives it: a change made, or the
// values read.
struct XiphTags {
    static void change(TagLib::Ogg::XiphComment& tag, const TagChange& c)
    {
        for (const std::string& key : c.remove)
            tag.removeFields(text(key));  // its keys are in upper case, whatever the file had
        for (const auto& [key, value] : c.set)
            tag.addField(text(key), text(value), true);
    }
    static void read(const TagLib::Ogg::XiphComment& tag, const std::vector<std::string>& keys, Pairs& found)
    {
        for (const std::string& key : keys)
            if (tag.fieldListMap().contains(text(key)))
                for (const TagLib::String& value : tag.fieldListMap()[text(key)])
                    found.emplace_back(key, value.to8Bit(true));
    }
};

struct Id3Tags {
    static std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> userTexts(TagLib::ID3v2::Tag& tag,
                                                                              const std::string& key)
    {
        std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> frames;
        for (TagLib::ID3v2::Frame* frame : tag.frameList("TXXX"))
            if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame))
                if (lower(user->description().to8Bit(true)) == lower(key))
                    frames.push_back(user);
        return frames;
    }
    static void change(TagLib::ID3v2::Tag& tag, const TagChange& c)
    {
        for (const std::string& key : c.remove)
            for (TagLib::ID3v2::UserTextIdentificationFrame* frame : userTexts(tag, key))
                tag.removeFrame(frame, true);
        for (const auto& [key, value] : c.set)
            tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(text(key), TagLib::StringList(text(value)),
                                                                        TagLib::String::UTF8));
    }
    static void read(TagLib::ID3v2::Tag& tag, const std::vector<std::string>& keys, Pairs& found)
    {
        for (const std::string& key : keys)
            for (TagLib::ID3v2::UserTextIdentificationFrame* frame : userTexts(tag, key)) {
                const TagLib::StringList fields = frame->fieldList();  // the description first
                for (auto value = std::next(fields.begin()); value != fields.end(); ++value)
                    found.emplace_back(key, value->to8Bit(true));
            }
    }
};

struct ApeTags {
    static void change(TagLib::APE::Tag& tag, const TagChange& c)
    {
        for (const std::string& key : c.remove)
            tag.removeItem(text(key));  // APE keys are the same in any case
        for (const auto& [key, value] : c.set)
            tag.addValue(text(key), text(value), true);
    }
    static void read(const TagLib::APE::Tag& tag, const std::vector<std::string>& keys, Pairs& found)
    {
        for (const std::string& key : keys)
            if (tag.itemListMap().contains(text(key).upper()))
                for (const TagLib::String& value : tag.itemListMap()[text(key).upper()].values())
                    found.emplace_back(key, value.to8Bit(true));
    }
};

struct Mp4Tags {
    static std::vector<TagLib::String> itemsOf(const TagLib::MP4::Tag& tag, const std::string& key)
    {
        std::vector<TagLib::String> items;
        for (const auto& [name, item] : tag.itemMap())
            if (lower(name.to8Bit(true)) == lower(freeformKey(key).to8Bit(true)))
                items.push_back(name);
        return items;
    }
    static void change(TagLib::MP4::Tag& tag, const TagChange& c)
    {
        for (const std::string& key : c.remove)
            for (const TagLib::String& name : itemsOf(tag, key))
                tag.removeItem(name);
        for (const auto& [key, value] : c.set)
            tag.setItem(freeformKey(key), TagLib::MP4::Item(TagLib::StringList(text(value))));
    }
    static void read(const TagLib::MP4::Tag& tag, const std::vector<std::string>& keys, Pairs& found)
    {
        for (const std::string& key : keys)
            for (const TagLib::String& name : itemsOf(tag, key))
                for (const TagLib::String& value : tag.item(name).toStringList())
                    found.emplace_back(key, value.to8Bit(true));
    }
};

// The file opened by TagLib as its format, or none where it is not one TagLib reads as that.
std::unique_ptr<TagLib::File> openAs(TagFormat format, const std::string& path)
{
    std::unique_ptr<TagLib::File> file;
    switch (format) {
    case TagFormat::none: return nullptr;
    case TagFormat::flac: file = std::make_unique<TagLib::FLAC::File>(path.c_str()); break;
    case TagFormat::oggVorbis: file = std::make_unique<TagLib::Ogg::Vorbis::File>(path.c_str()); break;
    case TagFormat::opus: file = std::make_unique<TagLib::Ogg::Opus::File>(path.c_str()); break;
    case TagFormat::mp3: file = std::make_unique<TagLib::MPEG::File>(path.c_str()); break;
    case TagFormat::mp4: file = std::make_unique<TagLib::MP4::File>(path.c_str()); break;
    case TagFormat::wavPack: file = std::make_unique<TagLib::WavPack::File>(path.c_str()); break;
    }
    return file && file->isValid() ? std::move(file) : nullptr;
}

// Makes the change in the file TagLib has open, and saves it; false where TagLib could not.
bool changeAndSave(TagFormat format, TagLib::File& file, const TagChange& c)
{
    switch (format) {
    case TagFormat::none: return false;
    case TagFormat::flac: XiphTags::change(*static_cast<TagLib::FLAC::File&>(file).xiphComment(true), c); break;
    case TagFormat::oggVorbis: XiphTags::change(*static_cast<TagLib::Ogg::Vorbis::File&>(file).tag(), c); break;
    case TagFormat::opus: XiphTags::change(*static_cast<TagLib::Ogg::Opus::File&>(file).tag(), c); break;
    case TagFormat::mp4: Mp4Tags::change(*static_cast<TagLib::MP4::File&>(file).tag(), c); break;
    case TagFormat::wavPack: ApeTags::change(*static_cast<TagLib::WavPack::File&>(file).APETag(true), c); break;
    case TagFormat::mp3: {
        // ID3v2 is where players look; an APE tag that mp3gain left gets the same change, so
        // that no old gain stays beside the new one. ID3v1 has no room for these and is left.
        auto& mp3 = static_cast<TagLib::MPEG::File&>(file);
        Id3Tags::change(*mp3.ID3v2Tag(true), c);
        int tags = TagLib::MPEG::File::ID3v2;
        if (mp3.hasAPETag()) {
            ApeTags::change(*mp3.APETag(false), TagChange{{}, c.remove});
            tags |= TagLib::MPEG::File::APE;
        }
        return mp3.save(tags, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
    }
    }
    return file.save();
}

Pairs readOpen(TagFormat format, TagLib::File& file, const std::vector<std::string>& keys)
{
    Pairs found;
    switch (format) {
    case TagFormat::none: break;
    case TagFormat::flac:
        if (auto* tag = static_cast<TagLib::FLAC::File&>(file).xiphComment(false))
            XiphTags::read(*tag, keys, found);
        break;
    case TagFormat::oggVorbis: XiphTags::read(*static_cast<TagLib::Ogg::Vorbis::File&>(file).tag(), keys, found); break;
    case TagFormat::opus: XiphTags::read(*static_cast<TagLib::Ogg::Opus::File&>(file).tag(), keys, found); break;
    case TagFormat::mp4: Mp4Tags::read(*static_cast<TagLib::MP4::File&>(file).tag(), keys, found); break;
    case TagFormat::wavPack:
        if (auto* tag = static_cast<TagLib::WavPack::File&>(file).APETag(false))
            ApeTags::read(*tag, keys, found);
        break;
    case TagFormat::mp3: {
        auto& mp3 = static_cast<TagLib::MPEG::File&>(file);
        if (auto* tag = mp3.ID3v2Tag(false))
            Id3Tags::read(*tag, keys, found);
        if (auto* tag = mp3.APETag(false))
            ApeTags::read(*tag, keys, found);
        break;
    }
    }
    return found;
}

// What TagLib reads of the audio: a copy whose tags were written must read the same.
struct AudioShape {
    int milliseconds = -1, sampleRate = -1, channels = -1;
    bool operator==(const AudioShape&) const = default;
};

AudioShape shapeOf(TagLib::File& file)
{
    const TagLib::AudioProperties* audio = file.audioProperties();
    return audio ? AudioShape{audio->lengthInMilliseconds(), audio->sampleRate(), audio->channels()} : AudioShape{};
}

}  // namespace

TagFormat tagFormatOf(const std::string& path)
{
    const std::string extension = extensionOf(path);
    std::vector<TagFormat> candidates;
    if (extension == "flac")
        candidates = {TagFormat::flac};
    else if (extension == "ogg" || extension == "oga")
        candidates = {TagFormat::oggVorbis, TagFormat::opus};  // .ogg holds Opus too
    else if (extension == "opus")
        candidates = {TagFormat::opus, TagFormat::oggVorbis};
    else if (extension == "mp3")
        candidates = {TagFormat::mp3};
    else if (extension == "m4a" || extension == "mp4" || extension == "m4b")
        candidates = {TagFormat::mp4};
    else if (extension == "wv")
        candidates = {TagFormat::wavPack};
    for (TagFormat format : candidates)
        if (openAs(format, path))
            return format;
    return TagFormat::none;
}

std::optional<std::string> writeTags(const std::string& path, const FileState& measured, const TagChange& change,
                                     bool keepTime)
{
    const TagFormat format = tagFormatOf(path);
    if (format == TagFormat::none)
        return std::string("its format takes no loudness tags here (FLAC, Ogg Vorbis, Opus, MP3, M4A and WavPack do)");
    std::unique_ptr<TagLib::File> before = openAs(format, path);
    const AudioShape shape = before ? shapeOf(*before) : AudioShape{};
    before.reset();
    return rewriteThroughCopy(path, measured, roomForTags, keepTime, [&](const std::string& copy) -> std::optional<std::string> {
        {
            std::unique_ptr<TagLib::File> file = openAs(format, copy);
            if (!file)
                return std::string("TagLib could not read its copy");
            if (!changeAndSave(format, *file, change))
                return std::string("TagLib could not write the tags");
        }
        // TagLib does not report every failed write: the copy is read back before it counts.
        std::unique_ptr<TagLib::File> file = openAs(format, copy);
        std::vector<std::string> keys;
        for (const auto& [key, value] : change.set)
            keys.push_back(key);
        if (!file || shapeOf(*file) != shape || readOpen(format, *file, keys) != change.set)
            return std::string("the tagged copy did not read back as written");
        return std::nullopt;
    });
}

std::vector<std::pair<std::string, std::string>> readTags(const std::string& path, const std::vector<std::string>& keys)
{
    const TagFormat format = tagFormatOf(path);
    std::unique_ptr<TagLib::File> file = openAs(format, path);
    return file ? readOpen(format, *file, keys) : Pairs{};
}

}  // namespace platform
