#include "history/MeasurementReport.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

#include "Views/LoudnessHistoryView.h"
#include "engine/MeterEngine.h"
#include "platform/ui/QtCanvas.h"

namespace {

constexpr int64_t readAtOnce = 36000;  // an hour of hops per hold of the engine's lock
// The picture is 1600×500 pixels: the graph drawn at 800×250 points, twice the pixels per
// point, so its texts read as on screen.
constexpr int pictureWidth = 800;
constexpr int pictureHeight = 250;
constexpr double pictureScale = 2.0;

// A reading for the CSV: two decimals, "-inf" where there is none.
QByteArray cell(double value)
{
    if (std::isinf(value) && value < 0)
        return "-inf";
    return QByteArray::number(value, 'f', 2);
}

// A reading for the JSON summary: the value itself, null for −∞.
QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

bool write(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QString("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

MeasurementReport MeasurementReport::take(MeterEngine& meter)
{
    MeasurementReport report;
    int64_t measurement = 0;
    const int64_t size = meter.historySize(&measurement);
    report.points.resize(static_cast<size_t>(size));
    std::vector<HistoryPoint> part(static_cast<size_t>(std::min(size, readAtOnce)));
    for (int64_t from = 0; from < size;) {
        int64_t now = 0;
        const int64_t read = meter.readHistory(from, part, &now);
        if (now != measurement || read == 0) {
            report.points.resize(static_cast<size_t>(from));
            break;
        }
        std::copy(part.begin(), part.begin() + read, report.points.begin() + from);
        from += read;
    }
    report.readings = meter.snapshot();
    report.maxima = meter.maxima();
    report.measuredSeconds = meter.measuredSeconds();
    report.paused = meter.paused();
    report.end = QDateTime::currentDateTime();
    return report;
}

QString MeasurementReport::baseName() const
{
    return "sonvale-" + start.toString("yyyy-MM-dd-HHmmss");
}

QByteArray MeasurementReport::csv() const
{
    QByteArray out = "time_s,momentary_lufs,short_term_lufs,integrated_lufs,true_peak_max_dbtp\n";
    out.reserve(static_cast<qsizetype>(points.size()) * 40 + out.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const HistoryPoint& p = points[i];
        // A hop's row is stamped with the time its hop ended.
        out += QByteArray::number(static_cast<double>(i + 1) / 10.0, 'f', 1) + ',' + cell(p.momentary) + ',' +
               cell(p.shortTerm) + ',' + cell(p.integrated) + ',' + cell(p.truePeakMax) + '\n';
    }
    return out;
}

QByteArray MeasurementReport::json() const
{
    QJsonObject summary{
        {"integrated", number(readings.integrated)},
        {"range", readings.lra},
        {"truePeakMax", number(readings.truePeakMax)},
        {"maxMomentary", number(maxima.momentary)},
        {"maxShortTerm", number(maxima.shortTerm)},
        {"target", target},
        {"source", QString::fromStdString(source)},
        {"start", start.toString(Qt::ISODate)},
        {"end", end.toString(Qt::ISODate)},
        {"duration", measuredSeconds},
        {"paused", paused},
        {"sampleRate", readings.sampleRate},
        {"version", version},
    };
    return QJsonDocument(summary).toJson(QJsonDocument::Indented);
}

QImage MeasurementReport::picture() const
{
    LoudnessHistoryView view(nullptr);
    view.target = target;
    view.setPoints(points);
    QImage image(static_cast<int>(pictureWidth * pictureScale), static_cast<int>(pictureHeight * pictureScale),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(pictureScale);
    {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        view.draw(canvas, pictureWidth, pictureHeight, pictureScale);
    }
    image.setDevicePixelRatio(1.0);
    return image;
}

std::vector<QString> MeasurementReport::save(const QString& folder, QString& error) const
{
    std::vector<QString> written;
    const QDir dir(folder);
    if (!dir.exists()) {
        error = QString("Could not write the report into %1: no such folder").arg(folder);
        return written;
    }
    const QString base = dir.filePath(baseName());
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture().save(&buffer, "PNG");
    }
    const std::pair<QString, QByteArray> files[] = {{base + ".csv", csv()}, {base + ".json", json()}, {base + ".png", png}};
    for (const auto& [path, bytes] : files) {
        if (!write(path, bytes, error))
            return written;
        written.push_back(path);
    }
    return written;
}
