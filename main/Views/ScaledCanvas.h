#pragma once

#include "platform/desktop/Canvas.h"

// Draws a layout made in its own points onto another canvas at `zoom` times its size: every
// place, size and font grows by the zoom, and text widths are told back in the layout's points.
// Texts are set in the larger font, not enlarged, so they stay as sharp as at their own size.
class ScaledCanvas : public platform::Canvas {
public:
    ScaledCanvas(platform::Canvas& onto, double zoom) : onto(onto), zoom(zoom) {}

    void fillRect(const platform::Rect& rect, const platform::Rgba& colour) override;
    void drawText(const std::string& text, const platform::Point& topLeft, const platform::FontSpec& font,
                  const platform::Rgba& colour) override;
    double textWidth(const std::string& text, const platform::FontSpec& font) override;
    void drawRuns(const std::vector<platform::TextRun>& runs, const platform::Point& topLeft) override;
    double runsWidth(const std::vector<platform::TextRun>& runs) override;

private:
    platform::Point scaled(const platform::Point& p) const { return {p.x * zoom, p.y * zoom}; }
    platform::FontSpec scaled(platform::FontSpec font) const;
    std::vector<platform::TextRun> scaled(std::vector<platform::TextRun> runs) const;

    platform::Canvas& onto;
    const double zoom;
};
