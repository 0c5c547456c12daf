#pragma once

#include <string>
#include <vector>

#include "platform/desktop/Canvas.h"

// Records every draw call. Text metrics are fixed: each character is half the font size
// wide, so positions can be checked exactly.
class RecordingCanvas : public platform::Canvas {
public:
    struct Call {
        enum class Kind { fill, text } kind;
        platform::Rect rect;       // fill
        std::string text;          // text (runs joined)
        platform::Point at;        // text
        platform::FontSpec font;   // text (the first run's)
        platform::Rgba colour;     // both (the first run's)
    };

    void fillRect(const platform::Rect& rect, const platform::Rgba& colour) override;
    void drawText(const std::string& text, const platform::Point& topLeft, const platform::FontSpec& font,
                  const platform::Rgba& colour) override;
    double textWidth(const std::string& text, const platform::FontSpec& font) override;
    void drawRuns(const std::vector<platform::TextRun>& runs, const platform::Point& topLeft) override;
    double runsWidth(const std::vector<platform::TextRun>& runs) override;

    std::vector<Call> calls;
    std::vector<std::vector<platform::TextRun>> runs;  // each drawRuns call's runs

    std::vector<Call> fills() const;
    std::vector<Call> texts() const;
    // The text call drawing `text`; fails the test when there is none.
    const Call& text(const std::string& text) const;
};

// Characters (not bytes) in a UTF-8 text.
size_t characters(const std::string& utf8);
