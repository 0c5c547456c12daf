#include "analysis/AnalysisPlot.h"

#include <QPainter>

#include <cmath>

#include "Views/LoudnessHistoryView.h"
#include "Views/NumberFormatting.h"
#include "platform/ui/QtCanvas.h"

namespace {

// Drawn at 800×250 points, twice the pixels per point, so its texts read as on screen.
constexpr int width = 800;
constexpr int height = 250;
constexpr double scale = 2.0;
constexpr double titleHeight = 20;

const platform::FontSpec titleFont{11, platform::FontWeight::medium, false};
const platform::FontSpec readingsFont{10, platform::FontWeight::regular, true};
constexpr platform::Rgba titleColour = platform::Rgba::grey(0.92);
constexpr platform::Rgba readingsColour = platform::Rgba::grey(1.0, 0.6);

}  // namespace

QImage analysisPlot(const FileMeasurement& measured, const QString& name, double target)
{
    LoudnessHistoryView view(nullptr);
    view.target = target;
    view.shortestSpan = std::max(1.0, measured.duration);
    view.setPoints(measured.history);

    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        canvas.fillRect({0, 0, width, titleHeight}, platform::Rgba::grey(0.055));
        const std::string range = std::isnan(measured.range) ? "-" : fixedDecimals(measured.range, 1) + " LU";
        const std::string readings = "I " + fmtLU(measured.integrated, 1) + " LUFS   LRA " + range + "   TP " +
                                     fmtPeak(measured.truePeak, 1) + " dBTP   target " +
                                     fmtTarget(target) + " LUFS";
        const double readingsWidth = canvas.textWidth(readings, readingsFont);
        canvas.drawText(readings, {width - 8 - readingsWidth, 4}, readingsFont, readingsColour);
        // The name takes the room the readings leave, cut short with an ellipsis where it must.
        std::string title = name.toStdString();
        const double room = width - 24 - readingsWidth;
        for (QString cut = name; canvas.textWidth(title, titleFont) > room && !cut.isEmpty();) {
            cut.chop(1);
            title = (cut + QChar(0x2026)).toStdString();
        }
        canvas.drawText(title, {8, 3}, titleFont, titleColour);

        painter.translate(0, titleHeight);
        platform::QtCanvas graph(painter);
        view.draw(graph, width, height - titleHeight, scale);
    }
    image.setDevicePixelRatio(1.0);
    return image;
}
