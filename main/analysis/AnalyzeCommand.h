#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// `sonvale analyze [--json | --csv] [--jobs N] [--plot DIR] [--recursive] FILE...`: measures
// files and prints a line (or a JSON object, or a CSV row) per file in the order given, then,
// for several files, their integrated loudness as one programme.
struct AnalyzeCommand {
    enum class Format { text, json, csv };
    Format format = Format::text;
    int jobs = 0;  // 0: one per core
    bool recursive = false;
    QString plotFolder;  // empty: no plots
    double target = -14.0;  // the plots' target line
    QStringList paths;
    QString problem;     // a usage error
    bool help = false;

    // The arguments after "analyze".
    static AnalyzeCommand parse(const QStringList& arguments);
    static QString usage();

    // Measures and prints; returns the exit code: 0 every file measured, 1 any could not be,
    // 2 a usage error. A progress line goes to `err` when it is a terminal.
    int run(std::FILE* out, std::FILE* err) const;
};
