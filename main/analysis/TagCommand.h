#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QString>

#include <cstdio>

// `sonvale tag [--album] [--dry-run] [--keep-time] FILE...`: measures files as `analyze` does
// and writes their loudness tags into them (LoudnessTags.h says which, TagWriter.h how), one
// line per file saying what it got or why it got nothing.
struct TagCommand {
    Q_DECLARE_TR_FUNCTIONS(TagCommand)

public:
    bool album = false;     // the files given (or found) are one album: each gets its tags too
    bool dryRun = false;    // print what would be written, write nothing
    bool keepTime = false;  // a file tagged keeps its modification time
    int jobs = 0;           // files measured at once; 0: one per core
    QByteArrayList paths;
    QByteArray workingFolder;
    QString problem;  // a usage error
    bool help = false;

    // The arguments after "tag", and the folder the command was given in.
    static TagCommand parse(const QByteArrayList& arguments, const QByteArray& workingFolder);
    static QString usage();

    // Returns the exit code: 0 every file tagged (or, with `dryRun`, measured), 1 any was not
    // (the others are still tagged), 2 a usage error.
    int run(std::FILE* out, std::FILE* err) const;
};
