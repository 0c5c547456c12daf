#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <optional>

#include "Views/Readings.h"

// `sonvale analyze [OPTION]... FILE...`: measures files and prints a line (or a JSON object, or
// a CSV row) per file in the order given, with the gain that brings it to the target, then, for
// several files, their integrated loudness as one programme (or, as albums, a record of each
// album); or appends the records to a file as each is measured, so that a run stopped at any
// moment can go on where it stopped.
struct AnalyzeCommand {
    Q_DECLARE_TR_FUNCTIONS(AnalyzeCommand)

public:
    enum class Format { text, json, csv };
    Format format = Format::text;
    int jobs = 0;  // 0: one per core
    bool recursive = false;
    QByteArray plotFolder;  // empty: no plots
    QByteArray filesFrom;   // a list of paths ("-": standard input), or none
    bool nulSeparated = false;
    QByteArray output;      // the file the records are appended to, or none: standard output
    bool resume = false;
    bool dualMono = false;  // a mono file counts as played on two loudspeakers
    int stream = -1;        // the audio stream measured, counted from 0; -1: each file's main one
    bool dialogue = false;  // dialogue loudness too, from open speech detection
    // Where neither the command nor the meter's settings give a target: broadcast loudness.
    static constexpr double defaultTarget = -23.0;

    std::optional<double> target;   // LUFS; the meter's setting (or defaultTarget) where not given
    bool targetGiven = false;
    std::optional<double> ceiling;  // dBTP, for `pass` (a preset's where one is named)
    // The ceiling the gain keeps the true peak under where neither the command nor a preset
    // gives one: the meter's own, with its target, else the streaming services'.
    double fallbackCeiling = Readings::defaultCeiling;
    QByteArray preset;  // a preset's id (the target is the preset's), "all" (each preset too), or none
    bool album = false;  // the files given, or each folder's with `recursive`, as an album too
    QByteArrayList paths;
    QByteArray workingFolder;  // what relative paths are relative to
    QString version;           // of the meter, for the records
    QString problem;           // a usage error
    bool help = false;

    // The arguments after "analyze", as the system gave them (any bytes), and the folder the
    // command was given in.
    static AnalyzeCommand parse(const QByteArrayList& arguments, const QByteArray& workingFolder);
    static QString usage();
    // `--jobs N`'s N, the files measured at once, as `tag` takes it too: none unless 1 to 256.
    static std::optional<int> jobsGiven(const QByteArray& value);
    static QString jobsMisused() { return tr("--jobs needs a number from 1 to 256"); }

    // Measures and prints; returns the exit code: 0 every file measured (or passed over as no
    // audio file), 1 any could not be, 2 a usage error. A progress line goes to `err` when it
    // is a terminal. A write to `out` that fails (a full disk) is 1 at once, the reason on
    // `err`: no more files are started.
    int run(std::FILE* out, std::FILE* err) const;
};
