#include "Views/ReadingsJson.h"

#include <cmath>
#include <cstdlib>

#include "Views/LoudnessFloor.h"

namespace ReadingsJson {

namespace {

double rounded(double value, Precision precision)
{
    const double scale = precision == Precision::live ? 10.0 : 100.0;
    return std::round(value * scale) / scale;
}

}  // namespace

QJsonValue number(double value, Precision precision)
{
    return std::isfinite(value) ? QJsonValue(rounded(value, precision)) : QJsonValue(QJsonValue::Null);
}

QJsonValue loudness(double lufs, Precision precision)
{
    return hasReading(lufs) ? number(lufs, precision) : QJsonValue(QJsonValue::Null);
}

QJsonValue range(std::optional<double> lu, Precision precision)
{
    return lu ? number(*lu, precision) : QJsonValue(QJsonValue::Null);
}

QJsonValue peak(double decibels, Precision precision)
{
    return number(decibels, precision);
}

QJsonValue time(const QDateTime& moment)
{
    if (!moment.isValid())
        return QJsonValue(QJsonValue::Null);
    // Qt writes "Z" for an offset of nothing and none at all for a local time: the offset is
    // written out, the same way in every zone.
    const int offset = moment.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return moment.toOffsetFromUtc(offset).toString("yyyy-MM-dd'T'HH:mm:ss") +
           QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace ReadingsJson
