#include "Views/NumberFormatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Views/LoudnessFloor.h"

std::string fixedDecimals(double value, int64_t digits)
{
    // to_chars prints as printf would in the C locale, whatever locale the process runs in.
    char text[400];
    const int precision = static_cast<int>(std::clamp<int64_t>(digits, 0, 20));
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return std::string(text, result.ptr);
}

namespace {

// Digits and a point only: the value rounds to nothing at the precision shown.
bool readsAsZero(const std::string& magnitude)
{
    return magnitude.find_first_not_of("0.") == std::string::npos;
}

// A level above zero is written with its sign, as one below is.
std::string signedAboveZero(std::string text)
{
    return text.front() == '-' || readsAsZero(text) ? text : "+" + text;
}

}  // namespace

std::string fmtLU(double value, int64_t digits)
{
    if (!hasReading(value))
        return noReadingText;
    return signedAboveZero(fixedDecimals(value, digits));
}

std::string fmtPeak(double value, int64_t digits)
{
    return std::isfinite(value) ? signedAboveZero(fixedDecimals(value, digits)) : noReadingText;
}

std::string fmtTarget(double target)
{
    const double tenths = std::round(target * 10.0) / 10.0;
    return fixedDecimals(tenths, tenths == std::round(tenths) ? 0 : 1);
}

std::string fmtRange(double value, int64_t digits)
{
    return std::isnan(value) ? "-" : fixedDecimals(value, digits);
}

std::string fmtRelative(double value, double target, int64_t digits)
{
    if (!hasReading(value))
        return noReadingText;
    const std::string text = fixedDecimals(value - target, digits);
    const bool negative = text.front() == '-';
    const std::string magnitude = negative ? text.substr(1) : text;
    if (readsAsZero(magnitude))
        return magnitude;  // neither above nor below at the precision shown
    return (negative ? "-" : "+") + magnitude;
}

std::string fmtLoudness(double value, double target, bool relative, int64_t digits)
{
    return relative ? fmtRelative(value, target, digits) : fmtLU(value, digits);
}

const char* loudnessUnit(bool relative)
{
    return relative ? "LU" : "LUFS";
}

std::string fmtDuration(double seconds)
{
    const auto total = static_cast<long long>(std::floor(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}
