#include "Views/DeliveryTarget.h"

#include <charconv>
#include <cmath>

#include "Views/NumberFormatting.h"

namespace {

constexpr double rounding = 1e-9;  // the numbers compared are rounded to a few decimals

// The number a text of fmtLU, fmtPeak or fixedDecimals shows, in any locale.
double shownNumber(const std::string& text)
{
    const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
    double value = 0.0;
    std::from_chars(first, text.data() + text.size(), value);
    return value;
}

// `value` to a tenth, or to the hundredth where the tenth would not stand on the side of `limit`
// the value stands on: a distance of 0.51 LU over a 0.5 LU tolerance is not "0.5 LU over", nor a
// true peak of -1.04 dBTP "-1.0 dBTP, under the -1 ceiling".
std::string apart(double value, double limit, std::string (*format)(double, int64_t))
{
    const std::string tenth = format(value, 1);
    const double shown = shownNumber(tenth);
    const bool sameSide = value > limit ? shown > limit + rounding : shown < limit - rounding;
    return sameSide ? tenth : format(value, 2);
}

std::string magnitude(double value, int64_t digits)
{
    return fixedDecimals(value, digits);
}

}  // namespace

std::optional<bool> DeliveryTarget::passes(std::optional<double> integrated, std::optional<double> truePeak,
                                           std::optional<double> loudestShortTerm) const
{
    const std::optional<Verdict> judged = verdict(integrated, truePeak, loudestShortTerm);
    return judged ? std::optional(judged->pass) : std::nullopt;
}

std::optional<DeliveryTarget::Verdict> DeliveryTarget::verdict(std::optional<double> programme,
                                                               std::optional<double> truePeak,
                                                               std::optional<double> loudestShortTerm,
                                                               std::optional<double> dialogue) const
{
    const std::optional<double> integrated = this->judged(programme, dialogue);
    const std::string reading = dialogueGated && dialogue ? "dialogue " : "integrated ";
    const TargetZone judged = integrated ? zone(*integrated) : TargetZone::none;
    if (judged == TargetZone::none)
        return std::nullopt;
    Verdict verdict;
    const std::string aim = "the target of " + fmtTarget(loudness) + " \u00B1 " + fmtTarget(tolerance);
    // The distance as the zone judges it: from the reading to the hundredth.
    const double distance = std::round(*integrated * 100.0) / 100.0 - loudness;
    const bool onTarget = judged == TargetZone::within;
    if (onTarget)
        verdict.reasons.push_back(reading + fmtLU(*integrated, 1) + " LUFS, within " + aim);
    else
        verdict.reasons.push_back(reading + apart(std::fabs(distance), tolerance, magnitude) + " LU " +
                                  (distance < 0.0 ? "under " : "over ") + aim);
    const bool peakUnder = !truePeak || *truePeak <= ceiling + rounding;
    if (truePeak) {
        const std::string limit = "the " + fmtTarget(ceiling) + " ceiling";
        if (std::fabs(*truePeak - ceiling) <= rounding)
            verdict.reasons.push_back("true peak " + fmtPeak(*truePeak, 1) + " dBTP, at " + limit);
        else if (peakUnder)
            verdict.reasons.push_back("true peak " + apart(*truePeak, ceiling, fmtPeak) + " dBTP, under " + limit);
        else
            verdict.reasons.push_back("true peak " + apart(*truePeak, ceiling, fmtPeak) + " dBTP over " + limit);
    }
    const bool shortTermUnder = !maxShortTerm || !loudestShortTerm || *loudestShortTerm <= *maxShortTerm + rounding;
    if (maxShortTerm && loudestShortTerm) {
        const std::string limit = "the " + fmtTarget(*maxShortTerm) + " limit";
        const std::string shown = apart(*loudestShortTerm, *maxShortTerm, fmtLU);
        if (std::fabs(*loudestShortTerm - *maxShortTerm) <= rounding)
            verdict.reasons.push_back("loudest short-term " + fmtLU(*loudestShortTerm, 1) + " LUFS, at " + limit);
        else if (shortTermUnder)
            verdict.reasons.push_back("loudest short-term " + shown + " LUFS, under " + limit);
        else
            verdict.reasons.push_back("loudest short-term " + shown + " LUFS over " + limit);
    }
    verdict.pass = onTarget && peakUnder && shortTermUnder;
    return verdict;
}

std::string DeliveryTarget::text() const
{
    return (name.empty() ? std::string() : name + ": ") + fmtTarget(loudness) + " LUFS \u00B1 " + fmtTarget(tolerance) +
           " LU, true-peak ceiling " + fmtTarget(ceiling) + " dBTP" +
           (maxShortTerm ? ", short-term limit " + fmtTarget(*maxShortTerm) + " LUFS" : std::string());
}
