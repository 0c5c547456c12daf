#include "Views/HistoryPicture.h"

#include <QPainter>

#include "Views/FittedText.h"
#include "Views/ForeignText.h"
#include "Views/LoudnessHistoryView.h"
#include "platform/desktop/QtCanvas.h"

namespace {

constexpr int width = 800;
constexpr int height = 250;
constexpr double scale = 2.0;
constexpr double lineHeight = 16;

const platform::FontSpec titleFont{11, platform::FontWeight::medium, false};
const platform::FontSpec readingsFont{10, platform::FontWeight::regular, true};
constexpr platform::Rgba titleColour = platform::Rgba::grey(0.92);
constexpr platform::Rgba readingsColour = platform::Rgba::grey(1.0, 0.6);

// `runs` cut to `width`: the runs that fit whole, then what fits of the next, with an ellipsis.
std::vector<platform::TextRun> fittedRuns(platform::Canvas& canvas, const std::vector<platform::TextRun>& runs,
                                          double width)
{
    std::vector<platform::TextRun> fitted;
    double used = 0.0;
    for (const platform::TextRun& run : runs) {
        const double runWidth = canvas.textWidth(run.text, run.font);
        if (used + runWidth <= width) {
            fitted.push_back(run);
            used += runWidth;
            continue;
        }
        fitted.push_back({fittedText(canvas, run.text, run.font, width - used), run.font, run.colour});
        break;
    }
    return fitted;
}

}  // namespace

QImage historyPicture(const std::string& name, const std::string& facts, const std::string& readings,
                      const std::vector<std::vector<platform::TextRun>>& below,
                      const std::vector<HistoryPoint>& points, double target, double tolerance, double shortestSpan)
{
    LoudnessHistoryView view(nullptr);
    view.target = target;
    view.tolerance = tolerance;
    view.shortestSpan = shortestSpan;
    view.setPoints(points);

    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        // The name takes what the facts leave of the line, so that they are always on it.
        const double titleRoom = width - 16;
        const std::string title =
            foreignText(canvas, name, titleFont, titleRoom - canvas.textWidth(facts, titleFont)) + facts;
        // The readings beside the title where both fit, else on a line of their own under it.
        const double readingsWidth = canvas.textWidth(readings, readingsFont);
        const bool oneLine = canvas.textWidth(title, titleFont) + 24 + readingsWidth <= width;
        const double above = oneLine ? 1 : 2;
        const double bandHeight = (above + static_cast<double>(below.size())) * lineHeight + 4;
        canvas.fillRect({0, 0, width, bandHeight}, platform::Rgba::grey(0.055));
        for (size_t i = 0; i < below.size(); ++i)
            canvas.drawRuns(fittedRuns(canvas, below[i], width - 16),
                            {8, 4 + (above + static_cast<double>(i)) * lineHeight});
        if (oneLine) {
            canvas.drawText(readings, {width - 8 - readingsWidth, 4}, readingsFont, readingsColour);
        } else {
            canvas.drawText(fittedText(canvas, readings, readingsFont, width - 16), {8, 4 + lineHeight}, readingsFont,
                            readingsColour);
        }
        canvas.drawText(fittedText(canvas, title, titleFont, titleRoom), {8, 3}, titleFont, titleColour);

        painter.translate(0, bandHeight);
        platform::QtCanvas graph(painter);
        view.draw(graph, width, height - bandHeight, scale);
    }
    image.setDevicePixelRatio(1.0);
    return image;
}
