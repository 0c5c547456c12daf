#include "Views/ReadingsJson.h"

#include <cmath>

namespace ReadingsJson {

namespace {

constexpr double floorLUFS = -70.0;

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
    return lufs <= floorLUFS ? QJsonValue(QJsonValue::Null) : number(lufs, precision);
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
