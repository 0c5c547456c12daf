#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "engine/MeterEngine.h"
#include "history/MeasurementReport.h"
#include "support/Signals.h"

namespace {

// Twelve seconds of a −20 LUFS tone, the last two paused.
MeasurementReport twelveSeconds()
{
    MeterEngine meter;
    const std::vector<float> tone = sine(1000.0, std::pow(10.0, -20.0 / 20.0), 48000, 48000 * 10);
    feedMono(meter, tone);
    meter.setPaused(true);
    feedMono(meter, std::vector<float>(tone.begin(), tone.begin() + 48000 * 2));
    MeasurementReport report = MeasurementReport::take(meter);
    report.target = -23.0;
    report.source = "System audio";
    report.start = QDateTime(QDate(2026, 12, 16), QTime(21, 5, 9));
    report.version = "1.2.3";
    return report;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(MeasurementReport, WritesARowPerHopASummaryEqualToTheReadingsAndTheGraph)
{
    const MeasurementReport report = twelveSeconds();
    QTemporaryDir folder;
    QString error;
    const std::vector<QString> written = report.save(folder.path(), error);
    ASSERT_EQ(written.size(), 3u) << error.toStdString();
    const QString base = folder.filePath("sonvale-2026-12-16-210509");
    EXPECT_EQ(written[0], base + ".csv");

    // CSV: a header, then one row per measured hop (the paused ones are not part of it).
    const QList<QByteArray> rows = contents(base + ".csv").trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1 + 100);
    EXPECT_EQ(rows[0], "time_s,momentary_lufs,short_term_lufs,integrated_lufs,true_peak_max_dbtp");
    EXPECT_TRUE(rows[1].startsWith("0.1,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].split(',')[3] == "-inf");  // no integrated loudness before the fourth hop
    const QList<QByteArray> last = rows[100].split(',');
    ASSERT_EQ(last.size(), 5);
    EXPECT_EQ(last[0], "10.0");
    EXPECT_NEAR(last[2].toDouble(), -20.0, 0.05);
    EXPECT_NEAR(last[3].toDouble(), report.readings.integrated, 0.005);

    // JSON: the readings at the moment of saving, exactly.
    const QJsonObject summary = QJsonDocument::fromJson(contents(base + ".json")).object();
    EXPECT_EQ(summary["integrated"].toDouble(), report.readings.integrated);
    EXPECT_EQ(summary["range"].toDouble(), report.readings.lra);
    EXPECT_EQ(summary["truePeakMax"].toDouble(), report.readings.truePeakMax);
    EXPECT_EQ(summary["maxMomentary"].toDouble(), report.maxima.momentary);
    EXPECT_EQ(summary["maxShortTerm"].toDouble(), report.maxima.shortTerm);
    EXPECT_EQ(summary["target"].toDouble(), -23.0);
    EXPECT_EQ(summary["source"].toString(), "System audio");
    EXPECT_EQ(summary["start"].toString(), "2026-12-16T21:05:09");
    EXPECT_EQ(summary["duration"].toDouble(), 10.0);
    EXPECT_EQ(summary["paused"].toBool(), true);
    EXPECT_EQ(summary["sampleRate"].toDouble(), 48000.0);
    EXPECT_EQ(summary["version"].toString(), "1.2.3");

    const QImage picture(base + ".png");
    EXPECT_EQ(picture.size(), QSize(1600, 500));
    picture.save("report-history.png");
}

TEST(MeasurementReport, NoReadingIsNullInTheSummary)
{
    MeterEngine meter;
    MeasurementReport report = MeasurementReport::take(meter);
    report.start = QDateTime::currentDateTime();
    const QJsonObject summary = QJsonDocument::fromJson(report.json()).object();
    for (const char* key : {"integrated", "truePeakMax", "maxMomentary", "maxShortTerm"})
        EXPECT_TRUE(summary[key].isNull()) << key;
    EXPECT_EQ(report.csv().count('\n'), 1);  // the header alone
}

TEST(MeasurementReport, AFailureNamesThePathAndWhyAndLeavesNoPartialFile)
{
    const MeasurementReport report = twelveSeconds();
    QTemporaryDir folder;
    QString error;

    EXPECT_TRUE(report.save(folder.filePath("missing"), error).empty());
    EXPECT_TRUE(error.contains(folder.filePath("missing"))) << error.toStdString();

    // A folder where the JSON file would go: the CSV is written, the JSON cannot replace it.
    const QString blocked = folder.filePath("sonvale-2026-12-16-210509.json");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    error.clear();
    const std::vector<QString> written = report.save(folder.path(), error);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_TRUE(error.startsWith("Could not write " + blocked + ": ")) << error.toStdString();
    EXPECT_GT(error.size(), QString("Could not write " + blocked + ": ").size());
    // Nothing half-written is left beside it.
    const QStringList entries = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList{"sonvale-2026-12-16-210509.csv"});
}
