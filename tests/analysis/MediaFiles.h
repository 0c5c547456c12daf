#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Files to measure, made by ffmpeg from generated signals or written here byte by byte, and the
// built meter's `analyze` run on them.

// Runs ffmpeg quietly; true when it made the file.
bool ffmpeg(const QStringList& arguments);

// lavfi's sine (at 1/8 of full scale, −18.06 dBFS) brought to −20 dBFS on both channels.
extern const QString stereoAtMinus20;

// Ten seconds of 1 kHz at −20 dBFS on both channels (−20.0 LUFS) at `rate`, through `codec`.
QString tone(const QDir& folder, const QString& name, const QStringList& codec, int rate = 48000);

// A WAV file of 32-bit float samples (interleaved when `channels` > 1), or a mono one of 8-bit
// samples whose header states `statedFrames`.
QByteArray floatWav(const std::vector<float>& samples, int rate = 48000, int channels = 1);
QByteArray eightBitWav(const std::vector<float>& samples, int64_t statedFrames, int rate = 48000);
bool writeFile(const QByteArray& path, const QByteArray& bytes);
// A file's bytes, or none where it cannot be read.
QByteArray readAll(const QString& path);
// A path as the command line takes it.
QByteArray bytes(const QString& path);
// The JSON objects of a record stream, a line each.
QList<QJsonObject> objects(const QByteArray& lines);

struct Ran {
    int exitCode;
    QByteArray out, err;
};

// `sonvale analyze` with these arguments (any bytes), in `folder` when given; when `asNobody`
// and run by root, as the user nobody (whom permissions bind).
Ran analyze(const QByteArrayList& arguments, const QString& folder = {}, bool asNobody = false);

// `sonvale tag` with these arguments, in `folder` when given.
Ran tag(const QByteArrayList& arguments, const QString& folder = {});

// `sonvale analyze` with its stderr on a pseudo-terminal `columns` wide: `err` is what the terminal was
// sent (its own line ends are "\r\n").
Ran analyzeOnTerminal(const QByteArrayList& arguments, int columns, const QString& folder = {});
