#include "Views/NumberFormatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string fixedDecimals(double value, int64_t digits)
{
    // to_chars prints as printf would in the C locale, whatever locale the process runs in.
    char text[400];
    const int precision = static_cast<int>(std::clamp<int64_t>(digits, 0, 20));
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return std::string(text, result.ptr);
}

std::string fmtLU(double value, int64_t digits)
{
    if (!std::isfinite(value) || value <= -70.0)
        return "-\u221E";
    return fixedDecimals(value, digits);
}
