#pragma once

#include <cstdint>
#include <string>

// A reading as text: "-∞" for no reading (not finite, or at or below −70), otherwise the
// value with `digits` decimals, "." as separator whatever the locale, rounded half to even
// on the exact value.
std::string fmtLU(double value, int64_t digits);

// A value with `digits` decimals, as printf's "%.*f" in the C locale.
std::string fixedDecimals(double value, int64_t digits);
