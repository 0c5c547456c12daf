/*
 * Feeds one loudness per table row to the panel, strip, tray badge, status output, report, history
 * graph, file analysis and quiet alarm, and checks that they agree on whether it is a reading. The
 * objects are built afresh for each row, so no state carries over between rows. Drawn outputs are
 * checked through the calls a recording canvas keeps; CSV is looked up by column name and JSON is
 * parsed back before comparing. A finite true peak below the loudness floor goes along with each
 * row, and a second test takes peaks alone, to show that the floor does not apply to them.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Views/ColourScales.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "strip/StripReadout.h"
#include "alarms/Alarms.h"
#include "analysis/AnalysisRecord.h"
#include "controller/RemoteControl.h"
#include "history/MeasurementReport.h"
#include "support/RecordingCanvas.h"
#include "tray/TrayBadge.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A loudness and how every output writes it: on screen and in text, in CSV, in JSON to the
// hundredth (reports, files) and to the tenth (the live status); none where it is no reading.
struct FloorCase {
    double lufs;
    const char* text;
    const char* csv;
    std::optional<double> measured;
    // Rounded after the floor is applied: -69.99 gives -70.0 here, a number, while a loudness of
    // exactly -70 gives none.
    std::optional<double> live;
};

const FloorCase floorCases[] = {
    {-2997.3, "-∞", "-inf", std::nullopt, std::nullopt},  // the filters decaying after a loud passage
    {-276.4, "-∞", "-inf", std::nullopt, std::nullopt},
    {-90.2, "-∞", "-inf", std::nullopt, std::nullopt},  // dither
    {-70.01, "-∞", "-inf", std::nullopt, std::nullopt},
    {-70.0, "-∞", "-inf", std::nullopt, std::nullopt},  // the gate's own level is left out
    {-inf, "-∞", "-inf", std::nullopt, std::nullopt},
    {-69.99, "-70.0", "-69.99", -69.99, -70.0},  // a reading, however its tenth reads
    {-23.0, "-23.0", "-23.00", -23.0, -23.0},
};

// The value a parsed key must equal. A default QJsonValue is null, and a key missing from a const
// object comes back undefined, which is not equal to null: the output has to write the key even
// when there is no reading.
QJsonValue json(std::optional<double> value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// A CSV row's cell by its column's name in the header.
QByteArray cell(const QByteArray& header, const QByteArray& row, const QByteArray& column)
{
    // Trimming drops the line ending, which would otherwise stick to the last column. The split
    // knows no quoting, so the rows tested must have no comma inside a cell. An unknown column has
    // index -1, for which value() returns an empty cell instead of reading out of bounds.
    return row.trimmed().split(',').value(header.trimmed().split(',').indexOf(column));
}

}  // namespace

// One floor for every output: a loudness at or below -70 LUFS is no reading wherever the meter
// writes it, the same in each, and one above it is a reading in each.
TEST(NoReading, EveryOutputHasTheOneFloor)
{
    for (const FloorCase& c : floorCases) {
        SCOPED_TRACE(c.lufs);
        // The table's optional decides what counts as a reading for the whole row; the checks
        // below that expect a dash, a null or no verdict follow from it.
        const bool reading = c.measured.has_value();
        Readings readings;
        // All loudnesses are the same, so an output that skips the floor for just one of them
        // shows a different text. The peak of -75 is below the floor but finite, and must still be
        // printed as a number.
        readings.snap = {c.lufs, c.lufs, c.lufs, 0.0, -75.0, 48000};
        readings.maxima = {c.lufs, c.lufs};

        // The panel's headline, short-term, momentary and maxima; the strip's.
        MeterPanelView panel;
        panel.setReadings(readings, -100, -100);
        RecordingCanvas onPanel;
        panel.draw(onPanel, 200, 230);
        // The headline is found by its position, as its text alone does not tell it from the other
        // loudnesses on the panel.
        for (const RecordingCanvas::Call& call : onPanel.texts())
            if (call.at.x == 14 && call.at.y == 22) {
                EXPECT_EQ(call.text, c.text) << "the headline";
                EXPECT_EQ(call.colour == palette::silence, !reading);
            }
        // An exact count, so it fails both when one of the five is written differently and when
        // something else on the panel reads the same.
        size_t shown = 0;
        for (const RecordingCanvas::Call& call : onPanel.texts())
            shown += call.text == c.text;
        EXPECT_EQ(shown, 5u) << "the headline, short-term, momentary, MAX S and M";
        EXPECT_EQ(onPanel.text("-75.0").text, "-75.0") << "no floor for a peak";
        StripReadout strip;
        strip.setReadings(readings);
        RecordingCanvas onStrip;
        strip.draw(onStrip, StripReadout::preferredWidth, 30);
        // Fatal on a mismatch, because the checks below index the texts by drawing order, up to
        // item 10.
        ASSERT_EQ(onStrip.texts().size(), 14u) << "the five readings, the time and the target";
        for (size_t item : {1, 4, 6, 10})  // I, S, M, MAX M
            EXPECT_EQ(onStrip.texts()[item].text, c.text) << "strip item " << item;
        EXPECT_EQ(onStrip.texts()[8].text, "-75.0") << "the true peak";

        // The tray's badge and tooltip.
        const TrayBadge badge = trayBadge(readings);
        // The tray writes an en dash where the other texts write -∞. At -69.99 the tooltip has
        // "-70.0 LUFS" on both lines, at -70 it has "– LUFS".
        const std::string inTray = reading ? std::string(c.text) + " LUFS" : "\u2013 LUFS";
        EXPECT_EQ(badge.toolTip, "Sonvale: " + inTray + "\nMax M: " + inTray);
        EXPECT_EQ(badge.text == "\u2013", !reading) << badge.text;

        // --status and --status --json.
        const std::string line = RemoteControl::statusLine(readings.snap, -14.0, 60.0, "measuring");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the line must open with I, S and M in this order.
        EXPECT_EQ(line.rfind("I " + std::string(c.text) + " LUFS  S " + c.text + "  M " + c.text + "  LRA", 0), 0u)
            << line;
        const QByteArray statusJson =
            RemoteControl::statusJson(readings.snap, readings.maxima, -14.0, -1.0, "System audio", "measuring", 60.0, false);
        const QJsonObject status = QJsonDocument::fromJson(statusJson).object();
        for (const char* key : {"integrated", "shortTerm", "momentary", "maxMomentary", "maxShortTerm"})
            EXPECT_EQ(status[key], json(c.live)) << key;
        EXPECT_NE(line.find("TP -75.0 dBTP"), std::string::npos) << line;
        EXPECT_EQ(status["truePeak"], QJsonValue(-75.0)) << "no floor for a peak";

        // A report: its CSV's rows, its summary, its graph.
        MeasurementReport report;
        // History points hold floats. Near 70 a float is accurate to about a hundred-thousandth,
        // so -69.99 and -70.01 stay on their own sides of the floor and still print with the same
        // two decimals.
        const auto point = static_cast<float>(c.lufs);
        // A single point, so the CSV's row 0 is the header and row 1 is this point.
        report.points = {HistoryPoint{point, point, point, -75.0f}};
        report.readings = readings.snap;
        report.maxima = readings.maxima;
        const QByteArrayList rows = report.csv().split('\n');
        for (const char* column : {"momentary_lufs", "short_term_lufs", "integrated_lufs"})
            EXPECT_EQ(cell(rows[0], rows[1], column), c.csv) << column;
        EXPECT_EQ(cell(rows[0], rows[1], "true_peak_max_dbtp"), "-75.00");
        const QJsonObject summary = QJsonDocument::fromJson(report.json()).object();
        for (const char* key : {"integrated", "maxMomentary", "maxShortTerm"})
            EXPECT_EQ(summary[key], json(c.measured)) << key;
        // The summary keeps the key and makes it null; the file analysis below leaves "pass" out
        // altogether. A reader of either JSON has to expect that difference.
        EXPECT_EQ(summary["pass"].isNull(), !reading) << "no verdict without a reading";
        LoudnessHistoryView history(nullptr);
        history.setPoints(report.points);
        RecordingCanvas onHistory;
        history.draw(onHistory, 560, 230, 1.0);
        size_t lines = 0;
        for (const RecordingCanvas::Call& call : onHistory.texts())
            lines += call.text.rfind("I ", 0) == 0;
        EXPECT_EQ(lines, reading ? 1u : 0u) << "the integrated loudness's line";

        // `sonvale analyze`: its text, CSV and JSON.
        const FileIdentity identity{"a.wav", "/music/a.wav", 1000, "2026-12-17T15:51:43.123456789Z"};
        FileMeasurement measured;
        measured.integrated = measured.maxMomentary = measured.maxShortTerm = c.lufs;
        // Not a number stands for a range that could not be measured; the CSV cell for it is
        // checked to be empty below.
        measured.range = std::nan("");
        measured.truePeak = -75.0;
        measured.samplePeak = -76.0;
        measured.duration = 10.0;
        measured.sampleRate = 48000;
        measured.channels = 2;
        const AnalysisRecord record{identity, measured, -14.0, -1.0, {}, "1.0"};
        const QString text = QString::fromUtf8(record.text(true));
        // Compared as QString because the padding counts characters: "-∞" is two characters and
        // gets four spaces, though it takes four bytes in UTF-8. "-70.0" gets one space.
        EXPECT_TRUE(text.startsWith(QString(c.text).rightJustified(6) + " LUFS")) << text.toStdString();
        EXPECT_TRUE(text.contains("max M" + QString(c.text).rightJustified(6) + "  max S" +
                                  QString(c.text).rightJustified(6)))
            << text.toStdString();
        EXPECT_TRUE(text.contains("TP -75.0 dBTP")) << text.toStdString();
        // The rows that are readings, -69.99 and -23, are both far under the target of -14, so a
        // verdict here can only be FAIL. Without a reading the word must not appear at all.
        EXPECT_EQ(text.contains("FAIL"), reading) << text.toStdString();
        const QByteArray row = record.csv();
        for (const char* column : {"integrated", "maxMomentary", "maxShortTerm"})
            EXPECT_EQ(cell(AnalysisRecord::csvHeader(), row, column), c.csv) << column;
        EXPECT_EQ(cell(AnalysisRecord::csvHeader(), row, "truePeak"), "-75.00");
        EXPECT_EQ(cell(AnalysisRecord::csvHeader(), row, "range"), "") << "no range is no number";
        EXPECT_EQ(cell(AnalysisRecord::csvHeader(), row, "deviation").isEmpty(), !reading);
        const QJsonObject file = QJsonDocument::fromJson(record.json()).object();
        for (const char* key : {"integrated", "maxMomentary", "maxShortTerm"})
            EXPECT_EQ(file[key], json(c.measured)) << key;
        EXPECT_EQ(file["deviation"].isNull(), !reading);
        EXPECT_EQ(file.contains("pass"), reading);

        // The alarms: no reading is no sound, and never too quiet.
        AlarmSettings settings;
        settings.quiet = true;
        Alarms alarms;
        // Time runs from 0 to 12 in steps of a tenth, so the alarm sees the level held for a while
        // and not just in one update. Dividing by 10.0 keeps the fraction; an integer division
        // would repeat each time ten times.
        for (int tick = 0; tick <= 120; ++tick)
            alarms.update(readings, tick / 10.0, settings);
        // -2997.3 is also below -17, so the level alone would raise the alarm; the reading test is
        // what keeps it off. Of the table, only -69.99 and -23 raise it.
        EXPECT_EQ(alarms.active(AlarmKind::quiet), reading && c.lufs < -17.0);
    }
}

// Peaks are levels, not loudness: the digital silence's minus infinity is their only no reading.
TEST(NoReading, APeakHasNoFloor)
{
    MeasurementReport report;
    const float none = -std::numeric_limits<float>::infinity();
    // One point of digital silence and one with a peak far below -70. -90.5 is exact as a float,
    // so its two decimals are certain.
    report.points = {HistoryPoint{-20.0f, -20.0f, -20.0f, none}, HistoryPoint{-20.0f, -20.0f, -20.0f, -90.5f}};
    const QByteArrayList rows = report.csv().split('\n');
    EXPECT_EQ(cell(rows[0], rows[1], "true_peak_max_dbtp"), "-inf");
    EXPECT_EQ(cell(rows[0], rows[2], "true_peak_max_dbtp"), "-90.50");

    const FileIdentity identity{"a.wav", "/music/a.wav", 1000, {}};
    FileMeasurement silence;
    // Loudness and peaks are all minus infinity here, the result for a file of pure digital
    // silence.
    silence.integrated = silence.maxMomentary = silence.maxShortTerm = -inf;
    silence.truePeak = silence.samplePeak = -inf;
    silence.range = std::nan("");
    const AnalysisRecord record{identity, silence, -14.0, std::nullopt, {}, "1.0"};
    for (const char* column : {"truePeak", "samplePeak"})
        EXPECT_EQ(cell(AnalysisRecord::csvHeader(), record.csv(), column), "-inf") << column;
    // JSON has no infinity, so the peak the CSV writes as -inf becomes null. The key must still be
    // there, since isNull() is false for a missing one.
    const QJsonObject file = QJsonDocument::fromJson(record.json()).object();
    EXPECT_TRUE(file["truePeak"].isNull());
}
