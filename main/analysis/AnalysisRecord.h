#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "Views/DeliveryTarget.h"
#include "Views/Readings.h"
#include "analysis/DeliveryGain.h"
#include "analysis/FileAnalysis.h"

// Which file, and which version of it, a record is of: records from many runs and machines
// merge, and are checked against the files later, by these.
struct FileIdentity {
    QByteArray input;  // the path as given
    QByteArray path;   // absolute, as the system names it (any bytes)
    int64_t size = -1;  // bytes; −1 where the file cannot be looked at
    QString modified;   // "2026-12-17T15:51:43.123456789Z"; empty where unknown

    // Looks at the file (following links) now.
    static FileIdentity of(const QByteArray& input, const QByteArray& workingFolder);
    bool sameFile(const FileIdentity& other) const
    {
        return path == other.path && size == other.size && modified == other.modified;
    }
};

// A record read back: the file it is of, and whether it is a failure rather than a measurement.
struct RecordedFile {
    FileIdentity identity;
    bool failed = false;
};

// What a record says of delivery beyond its distance from the target: the preset it is judged
// against, the gain to the target, every preset's verdict, and its album's.
struct RecordDelivery {
    std::string preset;  // the id of the preset the target is (`--preset ID`); empty for none
    double tolerance = DeliveryTarget::defaultTolerance;  // LU either side of the target
    std::optional<double> maxShortTerm;                   // LUFS: the preset's limit, if any
    bool dialogueGated = false;                           // the preset judges the dialogue loudness
    double gainCeiling = Readings::defaultCeiling;  // dBTP the gain keeps to where no ceiling is given
    bool allPresets = false;                        // every preset's verdict and gain too
    std::optional<int> albumTracks;    // the record of an album of this many tracks
    bool inAlbum = false;              // a track of an album: the album's gain follows
    std::optional<double> albumGain;   // dB; none where the album has none
};

// A file's line in what `sonvale analyze` prints: its readings, or why there are none, with
// the file's identity; or an album's, its tracks taken as one programme. Numbers have two
// decimals. A loudness that is no reading (LoudnessFloor.h) and the peak of digital silence
// are null in JSON, "-inf" in CSV and "-∞" in text; no range is null, an empty cell and "-".
struct AnalysisRecord {
    const FileIdentity& identity;
    const FileMeasurement& measurement;
    double target;                  // LUFS: the deviation is the integrated loudness's from it
    std::optional<double> ceiling;  // dBTP: with one, the record says whether the file passes
    QByteArray plot;                // the plot's path, when one was drawn
    QString version;                // of the meter
    RecordDelivery delivery = {};

    // The integrated loudness less the target, and whether the file passes: on target within
    // the tolerance (1 LU for a target that names none), its true peak at or under the ceiling
    // and, for a preset that limits it, its highest short-term loudness under that limit,
    // judged on the numbers the record shows.
    std::optional<double> deviation() const;
    std::optional<bool> passes() const;
    // The gain to the target under the ceiling (the one given, else gainCeiling); none without
    // an integrated loudness.
    std::optional<DeliveryGain> gain() const;

    QByteArray json() const;  // one line
    // One row: its cells in the order of `columns`, a header this meter writes or wrote.
    QByteArray csv(const QByteArrayList& columns = csvColumns(false, false)) const;
    static QByteArray csvHeader(bool allPresets = false) { return csvColumns(allPresets).join(',') + '\n'; }
    // The columns written now; with `allPresets`, each preset's deviation, pass and gain last.
    // With `dialogue`, the dialogue loudness and its speech share before those.
    static QByteArrayList csvColumns(bool allPresets, bool dialogue = false);
    // The columns of a header line this meter writes or wrote (earlier versions wrote fewer);
    // none for a line that is no such header.
    static std::optional<QByteArrayList> csvColumnsIn(const QByteArray& header);
    // A line for people, then a line for each warning (and each preset, with allPresets). (A
    // failure is not printed in text.) `showDelivery`: with the gain and the distance from the
    // target; the verdict shows wherever there is one.
    QByteArray text(bool showDelivery) const;

    // The file a line of records is of, and whether it is a failure; none for a line that is no
    // record of this kind (for CSV, no row under a header of these columns).
    static std::optional<RecordedFile> recordedInJson(const QByteArray& line);
    static std::optional<RecordedFile> recordedInCsv(const QByteArray& line,
                                                     const QByteArrayList& columns = csvColumns(false, false));

    // Whether `fragment` could be the start of a line json() or csv() writes, cut off anywhere
    // before its end: what a run stopped while writing a record leaves, and nothing else.
    static bool beginsJson(const QByteArray& fragment);
    static bool beginsCsv(const QByteArray& fragment, qsizetype columns = csvColumns(false, false).size());

private:
    ShownReadings shownReadings() const;
    DeliveryTarget aim() const;
    bool isAlbum() const { return delivery.albumTracks.has_value(); }
    QByteArrayList warnings() const;
};
