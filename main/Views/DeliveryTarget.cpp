#include "Views/DeliveryTarget.h"

std::optional<bool> DeliveryTarget::passes(std::optional<double> integrated, std::optional<double> truePeak,
                                           std::optional<double> loudestShortTerm) const
{
    const TargetZone judged = integrated ? zone(*integrated) : TargetZone::none;
    if (judged == TargetZone::none)
        return std::nullopt;
    constexpr double rounding = 1e-9;  // the numbers compared are rounded to a few decimals
    const bool shortTermUnder = !maxShortTerm || !loudestShortTerm || *loudestShortTerm <= *maxShortTerm + rounding;
    return judged == TargetZone::within && (!truePeak || *truePeak <= ceiling + rounding) && shortTermUnder;
}
