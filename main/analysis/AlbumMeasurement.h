#pragma once

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

#include "analysis/AnalysisBatch.h"
#include "analysis/AnalysisRecord.h"
#include "analysis/FileAnalysis.h"
#include "analysis/FileList.h"

// Files measured as albums (`sonvale analyze --album`): the tracks of an album taken as one
// programme, as if played in a row, for the album's loudness, range, peak and gain.

struct Album {
    QByteArray input;            // its folder as given (or as the files given name it)
    QByteArray path;             // its folder, absolute
    std::vector<size_t> tracks;  // the entries that are its tracks, in order
};

// The albums of the entries: one of them all, or with `byFolder` one per folder (the folder a
// file is in, not the ones above it). An entry known to be no file before it is measured (a
// folder that cannot be read) is a failure of its own, no track. An album of files from several
// folders is in the deepest folder that holds them all.
std::vector<Album> albumsOf(const std::vector<FileEntry>& entries, bool byFolder, const QByteArray& workingFolder);

// An album's identity for its record: its folder, with the size of its tracks together and the
// newest of their modification times, so that an album whose track was changed, added or taken
// away is another (and none where a track's is unknown).
FileIdentity albumIdentity(const Album& album, const std::vector<FileIdentity>& tracks);

// The tracks measured as one programme: integrated loudness and range over the gating and
// short-term blocks of them all (LoudnessMeasurement::integratedOf and rangeOf), whatever their
// sample rates and channels; the highest true peak, sample peak and maxima; the durations
// added up. An album needs every track measured: a failure where any track is one.
FileMeasurement measureAlbum(const std::vector<const FileMeasurement*>& tracks);

// Outcomes gathered into their albums as they come: an album is given out once each of its
// tracks is in. A file passed over as no audio file is no track of its album.
class AlbumGathering {
public:
    AlbumGathering(const std::vector<Album>& albums, size_t entries);

    // Whether entry `i` is a track of an album.
    bool isTrack(size_t i) const { return albumOf[i] >= 0; }

    struct Complete {
        const Album* album;
        std::vector<std::unique_ptr<FileOutcome>> tracks;  // in the album's order
    };
    // Takes the outcome of track `i` (none: passed over); the album this completes, if it does.
    std::optional<Complete> add(size_t i, std::unique_ptr<FileOutcome> outcome);

private:
    const std::vector<Album>& albums;
    std::vector<int64_t> albumOf;   // by entry: its album's index, or −1
    std::vector<size_t> positionOf;  // by entry: its place among its album's tracks
    std::vector<std::vector<std::unique_ptr<FileOutcome>>> gathered;  // by album, by track
    std::vector<size_t> arrived;     // by album: how many of its tracks are in
};
