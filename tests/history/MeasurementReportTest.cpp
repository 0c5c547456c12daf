#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/MeterEngine.h"
#include "history/MeasurementReport.h"
#include "support/ForeignNames.h"
#include "support/ScopedTimeZone.h"
#include "support/Signals.h"
#include "support/SmallDisk.h"

namespace {

// Twelve seconds of a −20 LUFS tone, the last two paused, after which the server lost audio once.
MeasurementReport twelveSeconds()
{
    MeterEngine meter;
    const std::vector<float> tone = sine(1000.0, std::pow(10.0, -20.0 / 20.0), 48000, 48000 * 10);
    feedMono(meter, tone);
    meter.noteDiscontinuity();
    meter.setPaused(true);
    feedMono(meter, std::vector<float>(tone.begin(), tone.begin() + 48000 * 2));
    MeasurementReport report = MeasurementReport::take(meter);
    report.target = {"ebuR128", -23.0, 0.5, -1.0};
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
    const ScopedTimeZone berlin("Europe/Berlin");
    const MeasurementReport report = twelveSeconds();
    QTemporaryDir folder;
    QString error;
    const std::vector<QByteArray> written = report.save(QFile::encodeName(folder.path()), error);
    ASSERT_EQ(written.size(), 3u) << error.toStdString();
    const QString base = folder.filePath("sonvale-2026-12-16-210509");
    EXPECT_EQ(written[0], QFile::encodeName(base + ".csv"));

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

    // JSON: the readings at the moment of saving, to the hundredth, under the keys the
    // status and a file's record use.
    const QJsonObject summary = QJsonDocument::fromJson(contents(base + ".json")).object();
    const auto hundredth = [](double value) { return std::round(value * 100) / 100; };
    EXPECT_EQ(summary["integrated"].toDouble(), hundredth(report.readings.integrated));
    ASSERT_TRUE(report.readings.rangeKnown);
    EXPECT_EQ(summary["range"].toDouble(-1), hundredth(report.readings.lra));
    EXPECT_EQ(summary["truePeak"].toDouble(), hundredth(report.readings.truePeakMax));
    EXPECT_FALSE(summary.contains("truePeakMax"));
    EXPECT_EQ(summary["maxMomentary"].toDouble(), hundredth(report.maxima.momentary));
    EXPECT_EQ(summary["maxShortTerm"].toDouble(), hundredth(report.maxima.shortTerm));
    EXPECT_EQ(summary["target"].toDouble(), -23.0);
    EXPECT_EQ(summary["preset"].toString(), "ebuR128");
    EXPECT_EQ(summary["tolerance"].toDouble(), 0.5);
    EXPECT_EQ(summary["ceiling"].toDouble(), -1.0);
    EXPECT_EQ(summary["pass"].toBool(true), false) << "3 LU over the target";
    EXPECT_EQ(summary["source"].toString(), "System audio");
    EXPECT_EQ(summary["start"].toString(), "2026-12-16T21:05:09+01:00");
    EXPECT_EQ(summary["duration"].toDouble(), 10.0);
    EXPECT_EQ(summary["paused"].toBool(), true);
    EXPECT_EQ(summary["dropouts"], QJsonValue(1));
    EXPECT_EQ(summary["sampleRate"].toDouble(), 48000.0);
    EXPECT_EQ(summary["version"].toString(), "1.2.3");

    const QImage picture(base + ".png");
    EXPECT_EQ(picture.size(), QSize(1600, 500));
    picture.save("report-history.png");
}

namespace {

// The first run of ink at the left of the picture's title row (device pixels, the row at the
// picture's top): what a title drawn there shows up to the first wide gap.
QRect titleInk(const QImage& picture)
{
    constexpr int rowHeight = 38;  // 19 points: the title's line, over the graph's top
    const QRgb band = picture.pixel(1, 1);
    const auto inked = [&](int x) {
        for (int y = 0; y < rowHeight; ++y)
            if (picture.pixel(x, y) != band)
                return true;
        return false;
    };
    int left = 0;
    while (left < picture.width() && !inked(left))
        ++left;
    int right = left;
    for (int x = left; x < picture.width() && x - right < 40; ++x)
        if (inked(x))
            right = x;
    return QRect(left, 0, right - left + 1, rowHeight);
}

// The brightness of `image`'s rows from the top, `height` of them, each pixel the mean of the
// three beside it: a text drawn a fraction of a pixel further along then looks the same.
std::vector<std::vector<double>> softened(const QImage& image, int height)
{
    std::vector<std::vector<double>> rows(height, std::vector<double>(image.width()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.width(); ++x) {
            double sum = 0.0;
            for (int near = std::max(0, x - 1); near <= std::min(image.width() - 1, x + 1); ++near)
                sum += qGreen(image.pixel(near, y));
            rows[y][x] = sum / 3.0;
        }
    return rows;
}

// How little `picture`'s title row differs, at best, from `strip` laid anywhere along it, a
// quarter of a pixel at a time: the mean difference in brightness, 0 to 255.
double bestMatch(const QImage& picture, const QImage& strip)
{
    const auto a = softened(picture, strip.height());
    const auto b = softened(strip, strip.height());
    double best = 255.0;
    for (const double fraction : {0.0, 0.25, 0.5, 0.75}) {
        for (int dx = 1; dx + strip.width() <= picture.width(); ++dx) {
            double sum = 0.0;
            for (int y = 0; y < strip.height(); ++y)
                for (int x = 0; x < strip.width(); ++x) {
                    const double want = (1.0 - fraction) * b[y][x] + fraction * b[y][std::max(0, x - 1)];
                    sum += std::abs(a[y][dx + x] - want);
                }
            best = std::min(best, sum / (strip.width() * strip.height()));
        }
    }
    return best;
}

}  // namespace

// A source named anything at all (markup, right-to-left marks, overrides and letters, line
// breaks, 3,000 characters) leaves the header's facts as they are: the date, the time and the
// duration measured after it, on the picture, reading left to right, exactly as after a name
// of plain letters.
TEST(MeasurementReport, TheHeadersFactsReadAsTheyAreWhateverTheSourceIsCalled)
{
    MeasurementReport report = twelveSeconds();
    report.source = "";
    const QImage plain = report.picture();
    const QRect facts = titleInk(plain);
    ASSERT_GT(facts.width(), 200) << "\"   2026-12-16 21:05:09   0:10 measured\"";
    const QImage strip = plain.copy(facts);
    // Found within a few steps of brightness wherever the text falls on the pixels, never near
    // where it is not there in that order.
    constexpr double found = 3.0;
    report.source = "Desk Mic";
    EXPECT_LT(bestMatch(report.picture(), strip), found) << "after a name of plain letters";
    for (const ForeignName& foreign : foreignNames()) {
        SCOPED_TRACE(foreign.what);
        report.source = foreign.name;
        const QImage picture = report.picture();
        picture.save(QString("report-foreign-%1.png").arg(&foreign - foreignNames().data()));
        EXPECT_LT(bestMatch(picture, strip), found);
    }
}

TEST(MeasurementReport, NoReadingIsNullInTheSummary)
{
    MeterEngine meter;
    MeasurementReport report = MeasurementReport::take(meter);
    report.start = QDateTime::currentDateTime();
    const QJsonObject summary = QJsonDocument::fromJson(report.json()).object();
    for (const char* key : {"integrated", "range", "truePeak", "maxMomentary", "maxShortTerm", "pass"})
        EXPECT_TRUE(summary[key].isNull()) << key;
    EXPECT_EQ(summary["dropouts"], QJsonValue(0)) << "a count, never null";
    EXPECT_EQ(report.csv().count('\n'), 1);  // the header alone
}

// After a loud passage stops, the engine's momentary and short-term loudness fall for seconds
// through values far under the floor as its filters decay: the CSV writes each of them as no
// reading, as the summary and the screen do.
TEST(MeasurementReport, TheFiltersDecayIsNoReadingInTheCsv)
{
    MeterEngine meter;
    feedMono(meter, sine(1000.0, 0.5, 48000, 48000 * 5));
    feedMono(meter, std::vector<float>(48000 * 5, 0.0f));
    const MeasurementReport report = MeasurementReport::take(meter);
    const auto underTheFloor = [](float lufs) { return std::isfinite(lufs) && lufs <= -70.0f; };
    const auto decaying = std::count_if(report.points.begin(), report.points.end(),
                                        [&](const HistoryPoint& p) { return underTheFloor(p.momentary); });
    ASSERT_GT(decaying, 10) << "the engine reports the decay as numbers";
    const QList<QByteArray> rows = report.csv().trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1 + 100);
    int none = 0;
    for (int row = 1; row < rows.size(); ++row) {
        const QList<QByteArray> cells = rows[row].split(',');
        for (int column : {1, 2}) {
            SCOPED_TRACE(rows[row].toStdString());
            if (cells[column] == "-inf") {
                ++none;
                continue;
            }
            bool number = false;
            EXPECT_GT(cells[column].toDouble(&number), -70.0);
            EXPECT_TRUE(number);
        }
    }
    EXPECT_GE(none, decaying);
    EXPECT_TRUE(rows.back().startsWith("10.0,-inf,-inf,")) << "silence at the end: " << rows.back().toStdString();
}

// The alarms of the measurement, oldest first: what, from when to when (null while it lasts),
// and the worst value in its unit.
TEST(MeasurementReport, ListsTheAlarmsOfTheMeasurement)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    MeterEngine meter;
    MeasurementReport report = MeasurementReport::take(meter);
    const QDateTime start(QDate(2026, 12, 18), QTime(21, 14, 3));
    report.start = start;
    report.alarms = {{AlarmKind::truePeak, start.addSecs(5), start.addSecs(12), 0.437},
                     {AlarmKind::loudness, start.addSecs(60), QDateTime(), -9.834},
                     {AlarmKind::quiet, start.addSecs(90), start.addSecs(95), -31.0},
                     {AlarmKind::source, start.addSecs(120), start.addSecs(130), 7.25}};
    const QJsonArray alarms = QJsonDocument::fromJson(report.json()).object().value("alarms").toArray();
    ASSERT_EQ(alarms.size(), 4);
    EXPECT_EQ(alarms[0].toObject(), (QJsonObject{{"kind", "truePeak"},
                                                 {"start", "2026-12-18T21:14:08+01:00"},
                                                 {"end", "2026-12-18T21:14:15+01:00"},
                                                 {"worst", 0.44},
                                                 {"unit", "dBTP"}}));
    EXPECT_EQ(alarms[1].toObject().value("end"), QJsonValue()) << "still raised";
    EXPECT_EQ(alarms[1].toObject().value("worst"), QJsonValue(-9.83));
    EXPECT_EQ(alarms[1].toObject().value("unit"), QJsonValue("LUFS"));
    EXPECT_EQ(alarms[2].toObject().value("unit"), QJsonValue("LUFS"));
    EXPECT_EQ(alarms[3].toObject().value("worst"), QJsonValue(7.25));
    EXPECT_EQ(alarms[3].toObject().value("unit"), QJsonValue("s")) << "seconds without a source";

    report.alarms.clear();
    EXPECT_EQ(QJsonDocument::fromJson(report.json()).object().value("alarms"), QJsonValue(QJsonArray())) << "none";
}

// Every time in the summary is the local time with its offset from UTC, so it says one moment
// wherever it is read: whole hours either side, half hours, summer time, and UTC itself.
TEST(MeasurementReport, EveryTimeCarriesItsOffset)
{
    struct Case {
        const char* zone;
        QDate date;
        const char* offset;
    };
    const Case cases[] = {
        {"Europe/Berlin", QDate(2026, 12, 18), "+01:00"},  {"Europe/Berlin", QDate(2026, 7, 1), "+02:00"},
        {"Asia/Kolkata", QDate(2026, 12, 18), "+05:30"},   {"America/St_Johns", QDate(2026, 12, 18), "-03:30"},
        {"America/New_York", QDate(2026, 12, 18), "-05:00"}, {"UTC", QDate(2026, 12, 18), "+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.date.toString(Qt::ISODate).toStdString());
        const ScopedTimeZone zone(c.zone);
        MeterEngine meter;
        MeasurementReport report = MeasurementReport::take(meter);
        const QDateTime start(c.date, QTime(13, 22, 1));
        report.start = start;
        report.alarms = {{AlarmKind::truePeak, start.addSecs(5), start.addSecs(12), 0.4}};
        const QJsonObject summary = QJsonDocument::fromJson(report.json()).object();
        const QString day = c.date.toString(Qt::ISODate);
        EXPECT_EQ(summary["start"].toString(), day + "T13:22:01" + c.offset);
        const QJsonObject alarm = summary["alarms"].toArray().at(0).toObject();
        EXPECT_EQ(alarm["start"].toString(), day + "T13:22:06" + c.offset);
        EXPECT_EQ(alarm["end"].toString(), day + "T13:22:13" + c.offset);
        // The report's end is when it was taken: the same moment as the clock's, read back.
        const QDateTime end = QDateTime::fromString(summary["end"].toString(), Qt::ISODate);
        EXPECT_TRUE(end.isValid()) << summary["end"].toString().toStdString();
        EXPECT_EQ(end.toSecsSinceEpoch(), report.end.toSecsSinceEpoch()) << summary["end"].toString().toStdString();
        EXPECT_TRUE(QRegularExpression("[+-]\\d\\d:\\d\\d$").match(summary["end"].toString()).hasMatch())
            << summary["end"].toString().toStdString();
    }
}

// A delivery passes within the tolerance and at or under the ceiling, judged on the numbers as
// shown; with no integrated loudness there is no verdict.
TEST(DeliveryTarget, PassesWithinTheToleranceAndUnderTheCeiling)
{
    const DeliveryTarget ebu{"ebuR128", -23.0, 0.5, -1.0};
    struct Case {
        std::optional<double> integrated, truePeak;
        std::optional<bool> verdict;
    };
    const Case cases[] = {
        {-23.0, -3.0, true},  {-22.5, -1.0, true},  {-23.5, -1.0, true},  // the edges are inside
        {-22.49, -3.0, false}, {-23.51, -3.0, false}, {-23.0, -0.99, false},
        {-23.0, std::nullopt, true},  // digital silence has no true peak to be over
        {std::nullopt, -3.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.integrated.value_or(-999) << " / " << c.truePeak.value_or(-999));
        EXPECT_EQ(ebu.passes(c.integrated, c.truePeak), c.verdict);
    }
}

TEST(MeasurementReport, AFailureNamesThePathAndWhyAndLeavesNothingBehind)
{
    const MeasurementReport report = twelveSeconds();
    QTemporaryDir folder;
    QString error;
    const QByteArray missing = QFile::encodeName(folder.filePath("missing"));
    EXPECT_TRUE(report.save(missing, error).empty());
    EXPECT_EQ(error, "Could not write the report into " + folder.filePath("missing") + ": No such file or directory");

    // A full disk: the first file cannot be written whole, so none is left, not even empty.
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    disk.fill();
    error.clear();
    EXPECT_TRUE(report.save(QFile::encodeName(disk.path()), error).empty());
    EXPECT_EQ(error, "Could not write " + disk.path() + "/sonvale-2026-12-16-210509.csv: No space left on device");
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});

    // Room for the table but not the picture: the two files made are taken back.
    disk.makeRoom();
    disk.fill(12 * 1024);
    error.clear();
    EXPECT_TRUE(report.save(QFile::encodeName(disk.path()), error).empty());
    EXPECT_TRUE(error.endsWith(".png: No space left on device")) << error.toStdString();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

TEST(MeasurementReport, NeverWritesThroughANameSomeoneElseHolds)
{
    const MeasurementReport report = twelveSeconds();
    QTemporaryDir folder;
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);  // a shared drop folder
    const QString victim = folder.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the saver's own file");
    file.close();
    // Links planted under the names the report would take, a folder under another, and a
    // dangling link: each name of the first stem is taken.
    const QString base = folder.filePath("sonvale-2026-12-16-210509");
    ASSERT_TRUE(QFile::link(victim, base + ".csv"));
    ASSERT_TRUE(QDir().mkdir(base + ".json"));
    ASSERT_TRUE(QFile::link(folder.filePath("nowhere"), base + "-2.png"));

    QString error;
    const std::vector<QByteArray> written = report.save(QFile::encodeName(folder.path()), error);
    ASSERT_EQ(written.size(), 3u) << error.toStdString();
    // The first stem whose three names are all free, for all three files.
    for (const char* extension : {".csv", ".json", ".png"})
        EXPECT_TRUE(written.end() != std::find(written.begin(), written.end(), QFile::encodeName(base + "-3" + extension)))
            << extension;
    EXPECT_EQ(contents(victim), "the saver's own file");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("nowhere")));
    EXPECT_EQ(QFileInfo(base + ".csv").symLinkTarget(), victim);
    EXPECT_FALSE(QFileInfo::exists(base + "-2.csv"));  // the stem given up left nothing
    EXPECT_EQ(contents(base + "-3.csv"), report.csv());
}

TEST(MeasurementReport, AFolderIsTakenByItsBytesWhateverTheyHold)
{
    const MeasurementReport report = twelveSeconds();
    QTemporaryDir folder;
    const QByteArray odd = QFile::encodeName(folder.path()) + "/new\nline \xff\xfe";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    QString error;
    const std::vector<QByteArray> written = report.save(odd, error);
    ASSERT_EQ(written.size(), 3u) << error.toStdString();
    EXPECT_EQ(written[0], odd + "/sonvale-2026-12-16-210509.csv");
    struct stat info {};
    EXPECT_EQ(::stat(written[0].constData(), &info), 0);
    EXPECT_EQ(info.st_size, report.csv().size());
    for (const QByteArray& path : written)  // by their bytes: Qt's own removal would miss them
        ::unlink(path.constData());
    ::rmdir(odd.constData());
}
