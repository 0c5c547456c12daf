#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/MeterEngine.h"
#include "history/MeasurementReport.h"
#include "support/ForeignNames.h"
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
    EXPECT_EQ(summary["start"].toString(), "2026-12-16T21:05:09");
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

// The summary says how many channels were metered and in what layout, and so does the
// picture's header beside the source.
TEST(MeasurementReport, SaysTheChannelsMeasuredAndTheirLayout)
{
    const ChannelLayout fivePointOne({Loudspeaker::frontLeft, Loudspeaker::frontRight, Loudspeaker::frontCentre,
                                      Loudspeaker::lowFrequency, Loudspeaker::backLeft, Loudspeaker::backRight},
                                     true);
    struct Case {
        std::function<void(MeterEngine&)> play;
        int channels;
        const char* layout;
    };
    const std::vector<float> tone = sine(1000.0, 0.1, 48000, 48000);
    std::vector<float> surround(6 * tone.size(), 0.0f);
    for (size_t i = 0; i < tone.size(); ++i)
        surround[6 * i + 4] = tone[i];
    const Case cases[] = {
        {[&](MeterEngine& m) { feedInterleaved(m, interleave(tone, tone)); }, 2, "stereo"},
        {[&](MeterEngine& m) { m.processMono(tone.data(), 1, static_cast<int64_t>(tone.size())); }, 1, "mono"},
        {[&](MeterEngine& m) { m.process(surround.data(), fivePointOne, static_cast<int64_t>(tone.size())); }, 6,
         "5.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        MeterEngine meter;
        c.play(meter);
        MeasurementReport report = MeasurementReport::take(meter);
        report.source = "System audio";
        report.start = QDateTime::currentDateTime();
        const QJsonObject summary = QJsonDocument::fromJson(report.json()).object();
        EXPECT_EQ(summary["channels"], QJsonValue(c.channels));
        EXPECT_EQ(summary["layout"].toString(), c.layout);
    }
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
// and the worst value.
TEST(MeasurementReport, ListsTheAlarmsOfTheMeasurement)
{
    MeterEngine meter;
    MeasurementReport report = MeasurementReport::take(meter);
    const QDateTime start(QDate(2026, 12, 18), QTime(21, 14, 3));
    report.start = start;
    report.alarms = {{"truePeak", start.addSecs(5), start.addSecs(12), 0.437},
                     {"loudness", start.addSecs(60), QDateTime(), -9.834}};
    const QJsonArray alarms = QJsonDocument::fromJson(report.json()).object().value("alarms").toArray();
    ASSERT_EQ(alarms.size(), 2);
    EXPECT_EQ(alarms[0].toObject(), (QJsonObject{{"kind", "truePeak"},
                                                 {"start", "2026-12-18T21:14:08"},
                                                 {"end", "2026-12-18T21:14:15"},
                                                 {"worst", 0.44}}));
    EXPECT_EQ(alarms[1].toObject().value("end"), QJsonValue()) << "still raised";
    EXPECT_EQ(alarms[1].toObject().value("worst"), QJsonValue(-9.83));

    report.alarms.clear();
    EXPECT_EQ(QJsonDocument::fromJson(report.json()).object().value("alarms"), QJsonValue(QJsonArray())) << "none";
}

// A delivery passes within the tolerance, at or under the ceiling and, for short-form content,
// with its loudest three seconds at or under the limit, judged on the numbers as shown; with no
// integrated loudness there is no verdict.
TEST(DeliveryTarget, PassesWithinTheToleranceAndUnderTheCeiling)
{
    const DeliveryTarget ebu{"ebuR128", -23.0, 0.5, -1.0, std::nullopt};
    const DeliveryTarget shortForm{"ebuR128s1", -23.0, 0.5, -1.0, -18.0};
    struct Case {
        std::optional<double> integrated, truePeak, maxShortTerm;
        std::optional<bool> verdict, shortFormVerdict;
    };
    const Case cases[] = {
        {-23.0, -3.0, -20.0, true, true},  {-22.5, -1.0, -20.0, true, true},  // the edges are inside
        {-23.5, -1.0, -18.0, true, true},
        {-22.49, -3.0, -20.0, false, false}, {-23.51, -3.0, -20.0, false, false}, {-23.0, -0.99, -20.0, false, false},
        {-23.0, -3.0, -17.99, true, false},  // on target, but too loud for three seconds in a spot
        {-23.0, -3.0, -10.0, true, false},
        {-23.0, std::nullopt, std::nullopt, true, true},  // digital silence has no peak to be over
        {std::nullopt, -3.0, -20.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.integrated.value_or(-999) << " / " << c.truePeak.value_or(-999) << " / "
                                        << c.maxShortTerm.value_or(-999));
        EXPECT_EQ(ebu.passes(c.integrated, c.truePeak, c.maxShortTerm), c.verdict);
        EXPECT_EQ(shortForm.passes(c.integrated, c.truePeak, c.maxShortTerm), c.shortFormVerdict);
    }
}

// A target for short-form content judges the report's loudest three seconds too: the −20 LUFS
// tone on target passes under a limit of −18 LUFS and fails under one of −21.
TEST(MeasurementReport, AShortFormTargetJudgesTheLoudestThreeSecondsToo)
{
    MeasurementReport report = twelveSeconds();
    ASSERT_NEAR(report.maxima.shortTerm, -20.0, 0.05);
    report.target = {"ebuR128s1", -20.0, 0.5, -1.0, -18.0};
    EXPECT_EQ(report.passes(), true);
    report.target.maxShortTerm = -21.0;
    EXPECT_EQ(report.passes(), false);
    EXPECT_EQ(QJsonDocument::fromJson(report.json()).object()["pass"], QJsonValue(false));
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
