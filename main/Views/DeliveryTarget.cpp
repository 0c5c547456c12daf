#include "Views/DeliveryTarget.h"

#include <cmath>

std::optional<bool> DeliveryTarget::passes(std::optional<double> integrated, std::optional<double> truePeak) const
{
    if (!integrated)
        return std::nullopt;
    constexpr double rounding = 1e-9;  // the numbers compared are rounded to a few decimals
    return std::fabs(*integrated - loudness) <= tolerance + rounding && (!truePeak || *truePeak <= ceiling + rounding);
}
