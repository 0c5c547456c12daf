#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <set>
#include <vector>

// What `sonvale analyze` is to measure, in order: the paths named (on the command line or in a
// list), and the files found in the folders walked. Paths are bytes, as the system names them.
struct FileEntry {
    QByteArray input;     // the path as given, or as found under a folder given
    QString problem;      // why it cannot be measured, known before trying: a folder
    // Found in a folder walked or read from a list, rather than named: passed over when it is
    // no audio file (see passedOver).
    bool found = false;
};

// The paths in order, each folder's files (and its folders', when `recursive`) in the order of
// their names. A folder is walked once however many links lead to it, so a link back up the
// tree ends there. A folder that cannot be read is an entry with its problem. `listed`: the
// paths were read from a list (as `find` writes one), and are found, not named.
std::vector<FileEntry> listFiles(const QByteArrayList& paths, bool recursive, bool listed = false);

// Whether an entry that is no audio file (`notAudio`) is passed over rather than a failure: a
// file found, not named, whose name does not say audio or video. An album's cover.jpg, .cue and
// .txt go by; a .flac no decoder opens is damaged, and named files are what was asked for.
bool passedOver(const FileEntry& entry, bool notAudio);

// The paths in a list file (`-`: standard input), one a line or, with `nulSeparated`, each
// ended by a NUL byte; empty ones left out. False with `error` saying why it cannot be read.
bool readFileList(const QByteArray& list, bool nulSeparated, QByteArrayList& paths, QString& error);

// Whether a name ends as audio and video files do (".flac", ".mkv"): such a file is measured
// or is a failure, never passed over as no audio file.
bool hasMediaExtension(const QByteArray& path);
// Those endings, in lower case and without their dot ("flac", "mkv").
const std::set<QByteArray>& mediaExtensions();
