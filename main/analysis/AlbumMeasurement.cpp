#include "analysis/AlbumMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "engine/LoudnessMeasurement.h"
#include "platform/files/FileNames.h"

namespace {

// "a/b" of "a/b/c.flac", "." of "c.flac", "/" of "/c.flac".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The deepest folder that holds both (absolute folders).
QByteArray commonFolder(const QByteArray& a, const QByteArray& b)
{
    const QByteArrayList x = a.split('/'), y = b.split('/');
    QByteArrayList shared;
    for (qsizetype i = 0; i < std::min(x.size(), y.size()) && x[i] == y[i]; ++i)
        shared << x[i];
    const QByteArray joined = shared.join('/');
    return joined.isEmpty() ? QByteArray("/") : joined;
}

void raise(double& highest, double value)
{
    if (value > highest)
        highest = value;
}

std::string tracksText(size_t n)
{
    return n == 1 ? "1 track" : std::to_string(n) + " tracks";
}

}  // namespace

std::vector<Album> albumsOf(const std::vector<FileEntry>& entries, bool byFolder, const QByteArray& workingFolder)
{
    std::vector<Album> albums;
    std::map<QByteArray, size_t> byPath;  // with `byFolder`: each folder's album
    for (size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        if (!entry.problem.isEmpty())
            continue;
        const QByteArray folder = folderOf(platform::absolutePath(entry.input, workingFolder));
        if (byFolder) {
            const auto [at, made] = byPath.try_emplace(folder, albums.size());
            if (made)
                albums.push_back({folderOf(entry.input), folder, {}});
            albums[at->second].tracks.push_back(i);
        } else if (albums.empty()) {
            albums.push_back({folderOf(entry.input), folder, {i}});
        } else {
            // Files from several folders: named by the folder that holds them all.
            Album& all = albums.front();
            all.path = commonFolder(all.path, folder);
            if (all.input != folderOf(entry.input))
                all.input = all.path;
            all.tracks.push_back(i);
        }
    }
    return albums;
}

FileIdentity albumIdentity(const Album& album, const std::vector<FileIdentity>& tracks)
{
    FileIdentity identity{album.input, album.path, 0, {}};
    bool known = true;
    for (const FileIdentity& track : tracks) {
        known = known && track.size >= 0 && !track.modified.isEmpty();
        identity.size += std::max<int64_t>(track.size, 0);
        identity.modified = std::max(identity.modified, track.modified);  // the format orders as time does
    }
    if (!known) {
        identity.size = -1;
        identity.modified.clear();
    }
    return identity;
}

FileMeasurement measureAlbum(const std::vector<const FileMeasurement*>& tracks)
{
    FileMeasurement album;
    const auto failed = static_cast<size_t>(
        std::count_if(tracks.begin(), tracks.end(), [](const FileMeasurement* t) { return !t->measured(); }));
    if (failed > 0) {
        // Each track's own record says why.
        album.error = failed == tracks.size()
                          ? "none of its " + tracksText(tracks.size()) + " could be measured"
                          : std::to_string(failed) + " of its " + tracksText(tracks.size()) + " could not be measured";
        return album;
    }
    constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
    album.truePeak = album.samplePeak = album.maxMomentary = album.maxShortTerm = minusInfinity;
    std::vector<const LoudnessMeasurement*> measurements;
    for (const FileMeasurement* t : tracks) {
        if (t->measurement)
            measurements.push_back(t->measurement.get());
        raise(album.truePeak, t->truePeak);
        raise(album.samplePeak, t->samplePeak);
        raise(album.maxMomentary, t->maxMomentary);
        raise(album.maxShortTerm, t->maxShortTerm);
        album.duration += t->duration;
    }
    album.integrated = LoudnessMeasurement::integratedOf(measurements);
    album.range = LoudnessMeasurement::rangeOf(measurements).value_or(std::numeric_limits<double>::quiet_NaN());
    return album;
}

AlbumGathering::AlbumGathering(const std::vector<Album>& albums, size_t entries)
    : albums(albums), albumOf(entries, -1), positionOf(entries, 0), gathered(albums.size()), arrived(albums.size(), 0)
{
    for (size_t a = 0; a < albums.size(); ++a) {
        gathered[a].resize(albums[a].tracks.size());
        for (size_t t = 0; t < albums[a].tracks.size(); ++t) {
            albumOf[albums[a].tracks[t]] = static_cast<int64_t>(a);
            positionOf[albums[a].tracks[t]] = t;
        }
    }
}

std::optional<AlbumGathering::Complete> AlbumGathering::add(size_t i, std::unique_ptr<FileOutcome> outcome)
{
    const auto a = static_cast<size_t>(albumOf[i]);
    gathered[a][positionOf[i]] = std::move(outcome);
    if (++arrived[a] < albums[a].tracks.size())
        return std::nullopt;
    Complete complete{&albums[a], {}};
    for (std::unique_ptr<FileOutcome>& track : gathered[a])
        if (track)
            complete.tracks.push_back(std::move(track));
    if (complete.tracks.empty())
        return std::nullopt;  // nothing in its folder was audio
    return complete;
}
