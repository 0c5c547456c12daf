#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// Readings in JSON, one vocabulary wherever the meter writes them (`--status --json`,
// `sonvale analyze`, the report): the same keys, numbers in their units (LUFS, LU, dBTP,
// dBFS), and null where there is no reading. Live readings have one decimal, as the panel
// shows them; a file's or a finished measurement's have two. Times are ISO 8601 with their
// offset from UTC.
namespace ReadingsJson {

enum class Precision { live, measured };

// A loudness: null where it is no reading (LoudnessFloor.h).
QJsonValue loudness(double lufs, Precision precision);
// A loudness range: null where the measurement has none.
QJsonValue range(std::optional<double> lu, Precision precision);
// A peak: null where not finite (digital silence).
QJsonValue peak(double decibels, Precision precision);
// A number rounded as `precision` says; null where not finite.
QJsonValue number(double value, Precision precision);
// A moment as the local time it was, to the second, with the offset from UTC it had then
// ("2026-12-18T13:22:01+01:00", "+00:00" in UTC itself): one moment wherever it is read. Null
// for none (an invalid date and time).
QJsonValue time(const QDateTime& moment);

}  // namespace ReadingsJson
