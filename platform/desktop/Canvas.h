#pragma once

#include <string>
#include <vector>

#include "platform/desktop/FontSpec.h"
#include "platform/desktop/Rgba.h"

namespace platform {

// Rectangles and points in a view's flipped coordinates: origin top-left, y downward.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// One run of a styled text: its characters, font and colour.
struct TextRun {
    std::string text;
    FontSpec font;
    Rgba colour;
};

// Where views draw. Texts are UTF-8; a text drawn at a point has the top-left corner of its
// line box there.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void fillRect(const Rect& rect, const Rgba& colour) = 0;
    virtual void drawText(const std::string& text, const Point& topLeft, const FontSpec& font, const Rgba& colour) = 0;
    virtual double textWidth(const std::string& text, const FontSpec& font) = 0;

    // A line of runs sharing one baseline, as one styled text.
    virtual void drawRuns(const std::vector<TextRun>& runs, const Point& topLeft) = 0;
    virtual double runsWidth(const std::vector<TextRun>& runs) = 0;
};

}  // namespace platform
