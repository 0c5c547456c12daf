#include "support/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace platform;

size_t characters(const std::string& utf8)
{
    size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

void RecordingCanvas::fillRect(const Rect& rect, const Rgba& colour)
{
    calls.push_back({Call::Kind::fill, rect, {}, {}, {}, colour});
}

void RecordingCanvas::drawText(const std::string& text, const Point& topLeft, const FontSpec& font, const Rgba& colour)
{
    calls.push_back({Call::Kind::text, {}, text, topLeft, font, colour});
}

double RecordingCanvas::textWidth(const std::string& text, const FontSpec& font)
{
    return static_cast<double>(characters(text)) * font.size * 0.5;
}

void RecordingCanvas::drawRuns(const std::vector<TextRun>& textRuns, const Point& topLeft)
{
    std::string joined;
    for (const TextRun& run : textRuns)
        joined += run.text;
    calls.push_back({Call::Kind::text, {}, joined, topLeft, textRuns.at(0).font, textRuns.at(0).colour});
    runs.push_back(textRuns);
}

double RecordingCanvas::runsWidth(const std::vector<TextRun>& textRuns)
{
    double width = 0;
    for (const TextRun& run : textRuns)
        width += textWidth(run.text, run.font);
    return width;
}

std::vector<RecordingCanvas::Call> RecordingCanvas::fills() const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.kind == Call::Kind::fill)
            out.push_back(c);
    return out;
}

std::vector<RecordingCanvas::Call> RecordingCanvas::texts() const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.kind == Call::Kind::text)
            out.push_back(c);
    return out;
}

const RecordingCanvas::Call& RecordingCanvas::text(const std::string& wanted) const
{
    for (const Call& c : calls)
        if (c.kind == Call::Kind::text && c.text == wanted)
            return c;
    ADD_FAILURE() << "no text \"" << wanted << "\" was drawn";
    static const Call none{Call::Kind::text, {}, {}, {}, {}, {}};
    return none;
}
