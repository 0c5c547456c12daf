#include "Views/ReadingsJson.h"

#include <cmath>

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

}  // namespace ReadingsJson
