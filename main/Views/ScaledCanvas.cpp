#include "Views/ScaledCanvas.h"

using namespace platform;

FontSpec ScaledCanvas::scaled(FontSpec font) const
{
    font.size *= zoom;
    return font;
}

std::vector<TextRun> ScaledCanvas::scaled(std::vector<TextRun> runs) const
{
    for (TextRun& run : runs)
        run.font = scaled(run.font);
    return runs;
}

void ScaledCanvas::fillRect(const Rect& rect, const Rgba& colour)
{
    onto.fillRect({rect.x * zoom, rect.y * zoom, rect.width * zoom, rect.height * zoom}, colour);
}

void ScaledCanvas::drawText(const std::string& text, const Point& topLeft, const FontSpec& font, const Rgba& colour)
{
    onto.drawText(text, scaled(topLeft), scaled(font), colour);
}

double ScaledCanvas::textWidth(const std::string& text, const FontSpec& font)
{
    return onto.textWidth(text, scaled(font)) / zoom;
}

void ScaledCanvas::drawRuns(const std::vector<TextRun>& runs, const Point& topLeft)
{
    onto.drawRuns(scaled(runs), scaled(topLeft));
}

double ScaledCanvas::runsWidth(const std::vector<TextRun>& runs)
{
    return onto.runsWidth(scaled(runs)) / zoom;
}
