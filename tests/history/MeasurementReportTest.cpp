#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Views/ColourScales.h"
#include "Views/NumberFormatting.h"
#include "engine/MeterEngine.h"
#include "history/MeasurementReport.h"
#include "platform/desktop/QtCanvas.h"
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
    ASSERT_EQ(written.size(), 4u) << error.toStdString();
    const QString base = folder.filePath("sonvale-2026-12-16-210509");
    EXPECT_EQ(written[0], QFile::encodeName(base + ".csv"));
    EXPECT_EQ(written[3], QFile::encodeName(base + ".pdf"));
    EXPECT_TRUE(contents(base + ".pdf").startsWith("%PDF-"));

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

namespace {

QString pageText(const QString& pdf);
QString written(const QByteArray& bytes, const QString& path);

}  // namespace

// The summary says how many channels were metered and in what layout, and so do the picture's
// header beside the source and the client's page after the time measured.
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
        const QString page = pageText(written(report.pdf(), QString("report-layout-%1.pdf").arg(c.layout)));
        EXPECT_TRUE(page.contains(QString("0:01 measured in ") + c.layout)) << page.toStdString();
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

namespace {

// Ten seconds of a 1 kHz tone at `amplitude` on both channels, judged against `target`, begun
// on 2026-12-16 at 21:05:09 local time.
MeasurementReport toneAgainst(double amplitude, const DeliveryTarget& target)
{
    MeterEngine meter;
    feedMono(meter, sine(1000.0, amplitude, 48000, 48000 * 10));
    MeasurementReport report = MeasurementReport::take(meter);
    report.target = target;
    report.source = "System audio";
    report.start = QDateTime(QDate(2026, 12, 16), QTime(21, 5, 9));
    report.end = report.start.addSecs(12);
    report.version = "1.2.3";
    return report;
}

const DeliveryTarget ebu{"ebuR128", -23.0, 0.5, -1.0, std::nullopt, "Broadcast EBU R128"};

struct Ran {
    bool ok;
    QByteArray out;
};

// One of poppler's tools on `arguments`: what it printed, and whether it ran and exited 0.
Ran poppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << tool.toStdString() << " does not run: run scripts/setup test (poppler-utils)";
        return {false, {}};
    }
    process.waitForFinished(30000);
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    EXPECT_TRUE(ok) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return {ok, process.readAllStandardOutput()};
}

// The page's text as pdftotext reads it, line by line as laid out, each run of white space one
// space.
QString pageText(const QString& pdf)
{
    return QString::fromUtf8(poppler("pdftotext", {"-layout", pdf, "-"}).out).simplified();
}

// Where pdftotext finds `word` on the page, in points from its top-left corner.
QRectF wordBox(const QString& pdf, const QString& word)
{
    const QString boxes = QString::fromUtf8(poppler("pdftotext", {"-bbox", pdf, "-"}).out);
    const QRegularExpression box(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" +
                                 QRegularExpression::escape(word) + "</word>");
    const QRegularExpressionMatch found = box.match(boxes);
    if (!found.hasMatch())
        return {};
    const auto at = [&](int i) { return found.captured(i).toDouble(); };
    return QRectF(QPointF(at(1), at(2)), QPointF(at(3), at(4)));
}

// The page as pdftoppm renders it, at `dpi`.
QImage pagePixels(const QString& pdf, int dpi)
{
    const QString stem = pdf + "-" + QString::number(dpi);
    poppler("pdftoppm", {"-r", QString::number(dpi), "-png", "-singlefile", pdf, stem});
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

// The share of `area`'s pixels within a few steps of `colour`.
double shareOf(const QImage& image, const QRect& area, const platform::Rgba& colour)
{
    const QColor want = platform::QtCanvas::colour(colour);
    int near = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all) {
            const QColor got(image.pixel(x, y));
            near += std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                        std::abs(got.blue() - want.blue()) <
                    60;
        }
    return all > 0 ? static_cast<double>(near) / all : 0.0;
}

// The mean lightness of `area`, 0 to 1.
double lightness(const QImage& image, const QRect& area)
{
    double sum = 0.0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return all > 0 ? sum / all : 0.0;
}

QString written(const QByteArray& bytes, const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

}  // namespace

// The report's page, read back as a reader's tools read it: one A4 page, light, that says what
// was measured, when and for how long, the preset judged against with its target, tolerance and
// ceiling, PASS or FAIL in its colour with why, the readings, the alarms raised, and the history
// on a light background.
TEST(ReportPage, SaysTheVerdictWhyAndTheFactsOnOneLightA4Page)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        double amplitude;
        DeliveryTarget target;
        bool pass;
        std::vector<const char*> reasons;  // patterns
        const char* judgedAgainst;
    };
    const Case cases[] = {
        {"3 LU over EBU R 128's target", 0.1, ebu, false,
         {"integrated 3\\.0 LU over the target of -23 \u00B1 0\\.5", "true peak -20\\.0 dBTP, under the -1 ceiling"},
         "Broadcast EBU R128: -23 LUFS \u00B1 0.5 LU, true-peak ceiling -1 dBTP"},
        {"on one's own target", 0.1, {"custom", -20.0, 1.0, -2.0, std::nullopt, "Custom"}, true,
         {"integrated -20\\.0 LUFS, within the target of -20 \u00B1 1", "true peak -20\\.0 dBTP, under the -2 ceiling"},
         "Custom: -20 LUFS \u00B1 1 LU, true-peak ceiling -2 dBTP"},
        {"on target, the true peak over the ceiling", 0.95, {"custom", -0.5, 1.0, -1.0, std::nullopt, "Custom"}, false,
         {"integrated -0\\.[45] LUFS, within the target of -0\\.5 \u00B1 1",
          "true peak -0\\.[45] dBTP over the -1 ceiling"},
         "Custom: -0.5 LUFS \u00B1 1 LU, true-peak ceiling -1 dBTP"},
        {"on target, too loud for three seconds of short-form content", 0.1,
         {"ebuR128s1", -20.0, 1.0, -1.0, -21.0, "Broadcast EBU R128 s1, short form"}, false,
         {"integrated -(19\\.9|20\\.0) LUFS, within the target of -20 \u00B1 1",
          "true peak -20\\.0 dBTP, under the -1 ceiling",
          "loudest short-term -(19\\.9|20\\.0) LUFS over the -21 limit"},
         "Broadcast EBU R128 s1, short form: -20 LUFS \u00B1 1 LU, true-peak ceiling -1 dBTP, "
         "short-term limit -21 LUFS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementReport report = toneAgainst(c.amplitude, c.target);
        report.alarms = {{AlarmKind::truePeak, report.start.addSecs(5), report.start.addSecs(7), 0.437},
                         {AlarmKind::source, report.start.addSecs(8), QDateTime(), 4.0}};
        const QString pdf = written(report.pdf(), QString("report-page-%1.pdf").arg(&c - cases));

        const QString info = QString::fromUtf8(poppler("pdfinfo", {pdf}).out);
        EXPECT_TRUE(info.contains(QRegularExpression("Pages: +1\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Page size: +595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
            << info.toStdString();

        const QString text = pageText(pdf);
        const QStringList facts = {
            "Loudness report",
            "System audio",
            "Measured from 2026-12-16 21:05:09 +01:00, report taken 2026-12-16 21:05:21 +01:00",
            "0:10 measured in stereo",
            QString::fromUtf8(c.judgedAgainst),
            "Integrated loudness",
            "Loudness range",
            "Sample rate 48.0 kHz",
            "Alarms raised",
            "True peak over the ceiling 21:05:14 \u2013 21:05:16 worst +0.4 dBTP",
            "Nothing measured 21:05:17 \u2013 still raised 4 s without audio",
            "Loudness over time",
            "Sonvale 1.2.3",
        };
        for (const QString& fact : facts)
            EXPECT_TRUE(text.contains(fact)) << fact.toStdString() << "\nin: " << text.toStdString();
        const std::string shown = fmtLU(report.readings.integrated, 1) + " LUFS";
        EXPECT_TRUE(text.contains(QString::fromStdString("Integrated loudness " + shown))) << text.toStdString();
        const QString word = c.pass ? "PASS" : "FAIL";
        EXPECT_TRUE(text.contains(word));
        EXPECT_FALSE(text.contains(c.pass ? "FAIL" : "PASS"));
        for (const char* reason : c.reasons)
            EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(reason))))
                << reason << "\nin: " << text.toStdString();

        // In pixels: the verdict's word on its colour, the other colour nowhere near it; the
        // page and the history's graph light.
        constexpr int dpi = 100;
        const QImage page = pagePixels(pdf, dpi);
        ASSERT_FALSE(page.isNull());
        const auto pixels = [&](const QRectF& points) {
            const double k = dpi / 72.0;
            return QRect(QPoint(std::lround(points.left() * k), std::lround(points.top() * k)),
                         QPoint(std::lround(points.right() * k), std::lround(points.bottom() * k)));
        };
        const QRectF verdictBox = wordBox(pdf, word);
        ASSERT_FALSE(verdictBox.isEmpty()) << "the word " << word.toStdString();
        const QRect verdict = pixels(verdictBox);
        EXPECT_GT(shareOf(page, verdict, verdictColor(c.pass, Surface::paper)), 0.45) << "on its colour";
        EXPECT_EQ(shareOf(page, verdict, verdictColor(!c.pass, Surface::paper)), 0.0);
        EXPECT_GT(lightness(page, page.rect()), 0.85) << "a light page";
        const QRectF heading = wordBox(pdf, "time");  // of "Loudness over time"
        ASSERT_FALSE(heading.isEmpty());
        const QRect graph = pixels(QRectF(48, heading.bottom() + 10, 499, 200));
        EXPECT_GT(lightness(page, graph), 0.85) << "the history on a light background";
        const TargetZone zone = report.target.zone(report.readings.integrated);
        EXPECT_GT(shareOf(page, graph, zoneColor(zone, Surface::paper)), 0.001)
            << "the short-term line, coloured for the page";
    }
}

// What the page says of the source is the name from elsewhere as the meter shows such names:
// whatever it holds, the facts after it stay on the page as they are; and alarms beyond the
// page's room are counted, the page staying one page.
TEST(ReportPage, HoldsAnyNameAndAnyNumberOfAlarms)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    MeasurementReport report = toneAgainst(0.1, ebu);
    for (const ForeignName& foreign : foreignNames()) {
        SCOPED_TRACE(foreign.what);
        report.source = foreign.name;
        const QString text = pageText(written(report.pdf(), "report-page-name.pdf"));
        for (const char* fact : {"Measured from 2026-12-16 21:05:09 +01:00", "0:10 measured", "FAIL",
                                 "integrated 3.0 LU over the target of -23"})
            EXPECT_TRUE(text.contains(fact)) << fact << "\nin: " << text.toStdString();
    }
    report.source = "System audio";
    for (int i = 0; i < 60; ++i)
        report.alarms.push_back(
            {AlarmKind::loudness, report.start.addSecs(i * 20), report.start.addSecs(i * 20 + 12), -9.8});
    const QString pdf = written(report.pdf(), "report-page-alarms.pdf");
    EXPECT_TRUE(QString::fromUtf8(poppler("pdfinfo", {pdf}).out).contains(QRegularExpression("Pages: +1\n")));
    const QString text = pageText(pdf);
    const QRegularExpressionMatch more =
        QRegularExpression("and (\\d+) more, listed in the report's .json").match(text);
    ASSERT_TRUE(more.hasMatch()) << text.toStdString();
    EXPECT_EQ(text.count("Too loud") + more.captured(1).toInt(), 60) << "every alarm shown or counted";
    EXPECT_GE(text.count("Too loud"), 5);
}

// The picture's header says what the page does: PASS or FAIL in its colour, why, and the preset
// with its target, tolerance and ceiling, under the source, the time and the readings.
TEST(MeasurementReport, ThePicturesHeaderSaysTheVerdictInColour)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        DeliveryTarget target;
        std::optional<bool> pass;
    };
    const Case cases[] = {
        {"3 LU over", ebu, false},
        {"on target", {"custom", -20.0, 1.0, -1.0, std::nullopt, "Custom"}, true},
        {"on target, over a short-form limit", {"ebuR128s1", -20.0, 1.0, -1.0, -21.0, "Broadcast EBU R128 s1"}, false},
    };
    // The header's left end, under the title: where the verdict's word is drawn, clear of the
    // graph's curve (its axis' labels are grey).
    const QRect verdictArea(0, 0, 60, 110);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = toneAgainst(0.1, c.target).picture();
        picture.save(QString("report-verdict-%1.png").arg(&c - cases));
        EXPECT_EQ(picture.size(), QSize(1600, 500));
        EXPECT_GT(shareOf(picture, verdictArea, verdictColor(*c.pass)), 0.005) << "the word in its colour";
        EXPECT_EQ(shareOf(picture, verdictArea, verdictColor(!*c.pass)), 0.0);
    }
    // No integrated loudness: no verdict, in neither colour.
    MeterEngine silent;
    MeasurementReport none = MeasurementReport::take(silent);
    none.target = ebu;
    const QImage picture = none.picture();
    EXPECT_EQ(shareOf(picture, verdictArea, verdictColor(true)), 0.0);
    EXPECT_EQ(shareOf(picture, verdictArea, verdictColor(false)), 0.0);
}

// A delivery passes within the tolerance, at or under the ceiling and, for short-form content,
// with its loudest three seconds at or under the limit, judged on the numbers as shown; with no
// integrated loudness there is no verdict. Why is said with each: what failed, or what holds, a
// distance, a peak or a loudness to the hundredth where a tenth would misstate its side. The
// short-form target says the same of the loudness and the peak, and then of its limit.
TEST(DeliveryTarget, PassesWithinTheToleranceAndUnderTheCeilingAndSaysWhy)
{
    const DeliveryTarget shortForm{"ebuR128s1", -23.0, 0.5, -1.0, -18.0, "Broadcast EBU R128 s1"};
    struct Case {
        std::optional<double> integrated, truePeak, maxShortTerm;
        std::optional<bool> verdict, shortFormVerdict;
        std::vector<std::string> reasons;
        std::string shortTermReason;  // what the short-form target adds to the reasons
    };
    const std::string within = ", within the target of -23 \u00B1 0.5";
    const std::string under = " under the target of -23 \u00B1 0.5", over = " over the target of -23 \u00B1 0.5";
    const Case cases[] = {
        {-23.0, -3.0, -20.0, true, true,
         {"integrated -23.0 LUFS" + within, "true peak -3.0 dBTP, under the -1 ceiling"},
         "loudest short-term -20.0 LUFS, under the -18 limit"},
        // The edges are inside.
        {-22.5, -1.0, -20.0, true, true, {"integrated -22.5 LUFS" + within, "true peak -1.0 dBTP, at the -1 ceiling"},
         "loudest short-term -20.0 LUFS, under the -18 limit"},
        {-23.5, -1.0, -18.0, true, true, {"integrated -23.5 LUFS" + within, "true peak -1.0 dBTP, at the -1 ceiling"},
         "loudest short-term -18.0 LUFS, at the -18 limit"},
        {-23.504, -1.04, -18.04, true, true,
         {"integrated -23.5 LUFS" + within, "true peak -1.04 dBTP, under the -1 ceiling"},
         "loudest short-term -18.04 LUFS, under the -18 limit"},
        {-22.49, -3.0, -20.0, false, false, {"integrated 0.51 LU" + over, "true peak -3.0 dBTP, under the -1 ceiling"},
         "loudest short-term -20.0 LUFS, under the -18 limit"},
        {-23.51, -3.0, -20.0, false, false, {"integrated 0.51 LU" + under, "true peak -3.0 dBTP, under the -1 ceiling"},
         "loudest short-term -20.0 LUFS, under the -18 limit"},
        {-23.54, -3.0, -20.0, false, false, {"integrated 0.54 LU" + under, "true peak -3.0 dBTP, under the -1 ceiling"},
         "loudest short-term -20.0 LUFS, under the -18 limit"},
        {-23.0, -0.99, -20.0, false, false,
         {"integrated -23.0 LUFS" + within, "true peak -0.99 dBTP over the -1 ceiling"},
         "loudest short-term -20.0 LUFS, under the -18 limit"},
        {-20.0, 0.44, -14.0, false, false, {"integrated 3.0 LU" + over, "true peak +0.4 dBTP over the -1 ceiling"},
         "loudest short-term -14.0 LUFS over the -18 limit"},
        {-31.2, -12.0, -25.0, false, false, {"integrated 8.2 LU" + under, "true peak -12.0 dBTP, under the -1 ceiling"},
         "loudest short-term -25.0 LUFS, under the -18 limit"},
        // On target, but too loud for three seconds in a spot.
        {-23.0, -3.0, -16.2, true, false,
         {"integrated -23.0 LUFS" + within, "true peak -3.0 dBTP, under the -1 ceiling"},
         "loudest short-term -16.2 LUFS over the -18 limit"},
        {-23.0, -3.0, -17.99, true, false,
         {"integrated -23.0 LUFS" + within, "true peak -3.0 dBTP, under the -1 ceiling"},
         "loudest short-term -17.99 LUFS over the -18 limit"},
        // Digital silence: no true peak to be over, no short-term loudness.
        {-23.0, std::nullopt, std::nullopt, true, true, {"integrated -23.0 LUFS" + within}, ""},
        {std::nullopt, -3.0, -20.0, std::nullopt, std::nullopt, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.integrated.value_or(-999) << " / " << c.truePeak.value_or(-999) << " / "
                                        << c.maxShortTerm.value_or(-999));
        EXPECT_EQ(ebu.passes(c.integrated, c.truePeak, c.maxShortTerm), c.verdict);
        EXPECT_EQ(shortForm.passes(c.integrated, c.truePeak, c.maxShortTerm), c.shortFormVerdict);
        const std::optional<DeliveryTarget::Verdict> verdict = ebu.verdict(c.integrated, c.truePeak, c.maxShortTerm);
        const std::optional<DeliveryTarget::Verdict> shortVerdict =
            shortForm.verdict(c.integrated, c.truePeak, c.maxShortTerm);
        ASSERT_EQ(verdict.has_value(), c.verdict.has_value());
        ASSERT_EQ(shortVerdict.has_value(), c.shortFormVerdict.has_value());
        if (verdict) {
            EXPECT_EQ(verdict->pass, *c.verdict);
            EXPECT_EQ(verdict->reasons, c.reasons);
            std::vector<std::string> shortReasons = c.reasons;
            if (!c.shortTermReason.empty())
                shortReasons.push_back(c.shortTermReason);
            EXPECT_EQ(shortVerdict->pass, *c.shortFormVerdict);
            EXPECT_EQ(shortVerdict->reasons, shortReasons);
        }
    }
    EXPECT_EQ(ebu.text(), "Broadcast EBU R128: -23 LUFS \u00B1 0.5 LU, true-peak ceiling -1 dBTP");
    EXPECT_EQ(shortForm.text(),
              "Broadcast EBU R128 s1: -23 LUFS \u00B1 0.5 LU, true-peak ceiling -1 dBTP, short-term limit -18 LUFS");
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
    ASSERT_EQ(written.size(), 4u) << error.toStdString();
    // The first stem whose four names are all free, for all four files.
    for (const char* extension : {".csv", ".json", ".png", ".pdf"})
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
    ASSERT_EQ(written.size(), 4u) << error.toStdString();
    EXPECT_EQ(written[0], odd + "/sonvale-2026-12-16-210509.csv");
    struct stat info {};
    EXPECT_EQ(::stat(written[0].constData(), &info), 0);
    EXPECT_EQ(info.st_size, report.csv().size());
    for (const QByteArray& path : written)  // by their bytes: Qt's own removal would miss them
        ::unlink(path.constData());
    ::rmdir(odd.constData());
}

// A dialogue-gated target judges the dialogue loudness where there is a reading of it, and the
// whole programme under 15 % speech; the summary, the picture's readings and the page say the
// dialogue reading, named for what it is, and a measurement without it has nulls.
TEST(MeasurementReport, ADialogueTargetJudgesTheDialogue)
{
    MeasurementReport report = twelveSeconds();  // a −20 LUFS tone
    report.target = {"streamingDialogue", -27.0, 2.0, -2.0, std::nullopt, "Streaming drama (dialogue)", true};
    const struct {
        const char* name;
        DialogueReading dialogue;
        bool pass;
        const char* reason;
        QJsonValue dialogueJson, percentJson;
        const char* reading;  // in the picture's readings and on the page, where measured
    } cases[] = {
        {"dialogue on target", {true, -27.26, 41.24}, true, "dialogue -27.3 LUFS, within the target of -27 \u00B1 2",
         -27.26, 41.2, "-27.3 LUFS  41 % speech"},
        {"too little speech: the whole programme", {true, std::nullopt, 8.0}, false,
         "integrated 7.0 LU over the target of -27 \u00B1 2", QJsonValue(), 8.0,
         "-\u221E  8 % speech (under 15 %)"},
        {"not measured", {}, false, "integrated 7.0 LU over the target of -27 \u00B1 2", QJsonValue(), QJsonValue(),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report.dialogue = c.dialogue;
        const std::optional<DeliveryTarget::Verdict> verdict = report.verdict();
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->pass, c.pass);
        EXPECT_EQ(verdict->reasons.front(), c.reason);
        const QJsonObject summary = QJsonDocument::fromJson(report.json()).object();
        EXPECT_EQ(summary["dialogue"], c.dialogueJson);
        EXPECT_EQ(summary["dialoguePercent"], c.percentJson);
        EXPECT_EQ(summary["pass"], QJsonValue(c.pass));
        const QString text = pageText(written(report.pdf(), QString("report-dialogue-%1.pdf").arg(&c - cases)));
        report.picture().save(QString("report-dialogue-%1.png").arg(&c - cases));
        if (c.reading) {
            EXPECT_NE(report.readingsLine().find(std::string("Dialogue (open speech detection) ") + c.reading),
                      std::string::npos)
                << report.readingsLine();
            // The page's text comes back with single spaces.
            const QString onPage = QString::fromUtf8(c.reading).simplified();
            EXPECT_TRUE(text.contains("Dialogue loudness " + onPage)) << text.toStdString();
            EXPECT_TRUE(text.contains("from open speech detection")) << text.toStdString();
        } else {
            EXPECT_EQ(report.readingsLine().find("Dialogue"), std::string::npos);
            EXPECT_FALSE(text.contains("Dialogue loudness")) << text.toStdString();
        }
    }
}
