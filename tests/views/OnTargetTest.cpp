#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string>
#include <vector>

#include "Views/AnalysisView.h"
#include "Views/ColourScales.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "Views/NumberFormatting.h"
#include "strip/StripReadout.h"
#include "history/MeasurementReport.h"
#include "support/OnTargetCases.h"
#include "support/RecordingCanvas.h"

namespace {

// The colours of every text drawn as `text`; at least `count` of them.
std::vector<platform::Rgba> coloursOf(const RecordingCanvas& canvas, const std::string& text)
{
    std::vector<platform::Rgba> colours;
    for (const RecordingCanvas::Call& call : canvas.texts())
        if (call.text == text)
            colours.push_back(call.colour);
    return colours;
}

void expectAll(const std::vector<platform::Rgba>& colours, size_t count, const platform::Rgba& colour)
{
    EXPECT_EQ(colours.size(), count);
    for (const platform::Rgba& drawn : colours)
        EXPECT_EQ(drawn, colour);
}

// The readings of a measurement whose every loudness reads `lufs`, its true peak well under any
// preset's ceiling, against `target`.
Readings readingsAt(double lufs, const DeliveryTarget& target)
{
    Readings readings;
    readings.snap = {lufs, lufs, lufs, 5.0, -6.0, 48000};
    readings.maxima = {lufs, lufs};
    readings.target = target.loudness;
    readings.tolerance = target.tolerance;
    readings.ceiling = target.ceiling;
    return readings;
}

}  // namespace

// One table decides the zone, the colour each view draws a loudness in, and the report's PASS
// or FAIL on an integrated loudness and why: they agree on every row, the edges included.
TEST(OnTarget, TheZoneColoursEveryViewAndIsTheReportsVerdict)
{
    for (const OnTargetCase& c : onTargetCases()) {
        SCOPED_TRACE(nameOf(c));
        const DeliveryTarget target = targetOf(c.preset);
        EXPECT_EQ(target.zone(c.lufs), c.zone);
        EXPECT_EQ(loudnessColor(c.lufs, target.loudness, target.tolerance), c.colour);
        const std::string shown = fmtLU(c.lufs, 1);

        MeasurementReport report;
        report.readings = readingsAt(c.lufs, target).snap;
        report.target = target;
        EXPECT_EQ(report.passes(), c.pass);
        const QJsonValue pass = QJsonDocument::fromJson(report.json()).object().value("pass");
        EXPECT_EQ(pass, c.pass ? QJsonValue(*c.pass) : QJsonValue()) << "the summary's pass";
        // Why, from the same rule: within, under or over the target as the zone has it.
        const std::optional<DeliveryTarget::Verdict> verdict = report.verdict();
        ASSERT_EQ(verdict.has_value(), c.pass.has_value());
        if (verdict) {
            const std::string why = verdict->reasons.at(0);
            const char* side = c.zone == TargetZone::within  ? " LUFS, within the target"
                               : c.zone == TargetZone::below ? " LU under the target"
                                                             : " LU over the target";
            EXPECT_NE(why.find(side), std::string::npos) << why;
        }

        // The panel: the headline, short-term, momentary, MAX S and M.
        MeterPanelView panel;
        panel.setReadings(readingsAt(c.lufs, target), -100, -100);
        RecordingCanvas onPanel;
        panel.draw(onPanel, 200, 230);
        expectAll(coloursOf(onPanel, shown), 5, c.colour);

        // The strip: integrated, short-term, momentary and MAX M.
        StripReadout strip;
        strip.setReadings(readingsAt(c.lufs, target));
        RecordingCanvas onStrip;
        strip.draw(onStrip, StripReadout::preferredWidth, 30);
        expectAll(coloursOf(onStrip, shown), 4, c.colour);

        // The history, as on screen and in the report's picture: the short-term band and the
        // integrated line's label.
        LoudnessHistoryView history(nullptr);
        history.target = target.loudness;
        history.tolerance = target.tolerance;
        const auto point = static_cast<float>(c.lufs);
        history.setPoints(std::vector<HistoryPoint>(30, HistoryPoint{point, point, point, -6.0f}));
        RecordingCanvas onHistory;
        history.draw(onHistory, 560, 230, 1.0);
        const std::vector<RecordingCanvas::Call> fills = onHistory.fills();
        const bool reading = c.zone != TargetZone::none;
        EXPECT_EQ(std::any_of(fills.begin(), fills.end(), [&](const auto& fill) { return fill.colour == c.colour; }),
                  reading)
            << "the short-term band";
        expectAll(coloursOf(onHistory, "I " + shown), reading ? 1 : 0, c.colour);

        // The file analysis: integrated, MAX M and MAX S.
        AnalysisView files;
        files.rows = {{"a.wav", {}, true, c.lufs, 5.0, -6.0, c.lufs, c.lufs, 10.0}};
        files.target = target.loudness;
        files.tolerance = target.tolerance;
        files.ceiling = target.ceiling;
        RecordingCanvas onFiles;
        files.draw(onFiles, 760, 200);
        expectAll(coloursOf(onFiles, shown), 3, c.colour);
    }
}

// The presets' tolerances, as the settings hand them to the rule: the presets that name none
// are judged within 1 LU.
TEST(OnTarget, EachPresetIsJudgedWithinItsOwnTolerance)
{
    const std::pair<const char*, double> tolerances[] = {
        {"streaming", 1.0}, {"appleMusic", 1.0}, {"podcast", 1.0}, {"ebuR128", 0.5},
        {"atscA85", 2.0},   {"loud", 1.0},       {"custom", 1.0},
    };
    for (const auto& [preset, tolerance] : tolerances)
        EXPECT_EQ(targetOf(preset).tolerance, tolerance) << preset;
}

// The history's band is the target's tolerance, on either side of the target.
TEST(OnTarget, TheHistorysBandIsTheTolerancesWidth)
{
    for (const char* preset : {"streaming", "ebuR128", "atscA85"}) {
        SCOPED_TRACE(preset);
        const DeliveryTarget target = targetOf(preset);
        LoudnessHistoryView history(nullptr);
        history.target = target.loudness;
        history.tolerance = target.tolerance;
        RecordingCanvas canvas;
        history.draw(canvas, 560, 230, 1.0);
        const platform::Rgba tint = platform::Rgba::rgb(0.35, 0.95, 0.45, 0.1);
        const std::vector<RecordingCanvas::Call> fills = canvas.fills();
        const auto band = std::find_if(fills.begin(), fills.end(), [&](const auto& fill) { return fill.colour == tint; });
        ASSERT_NE(band, fills.end());
        // 42 LU over the plot's 204 points, centred on the target's line 9 LU under the top.
        const double perLU = 204.0 / 42.0;
        EXPECT_NEAR(band->rect.height, 2 * target.tolerance * perLU, 1e-9);
        EXPECT_NEAR(band->rect.y, 8 + (9 - target.tolerance) * perLU, 1e-9);
    }
}
