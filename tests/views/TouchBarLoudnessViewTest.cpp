/*
 * Draws the Touch Bar view on a recording canvas and checks where each label and value lands and
 * in which colour. Positions follow from the canvas's fixed character width, half the font size. A
 * default view covers the layout without readings, a filled one the colours and the shift a longer
 * value causes.
 */
#include <gtest/gtest.h>

#include "Views/ColourScales.h"
#include "Views/TouchBarLoudnessView.h"
#include "support/RecordingCanvas.h"

using namespace platform;

TEST(TouchBarLoudnessView, ItemsRunLeftToRightByTheirWidths)
{
    TouchBarLoudnessView view;
    EXPECT_EQ(view.sizeHint(), QSize(250, 30));
    RecordingCanvas canvas;
    view.draw(canvas, 250, 30);
    ASSERT_EQ(canvas.fills().size(), 1u);
    EXPECT_EQ(canvas.fills()[0].rect, (Rect{0, 0, 250, 30}));
    EXPECT_EQ(canvas.fills()[0].colour, black);

    const FontSpec label{9, FontWeight::semibold, false};
    const FontSpec big{17, FontWeight::bold, true};
    const FontSpec value{14, FontWeight::medium, true};
    struct Expected {
        const char* text;
        Point at;
        FontSpec font;
    };
    // Half-size characters: "I" 4.5 wide, big "-∞" 17, small "-∞" 14, "TP" 9.
    const Expected expected[] = {
        {"I", {4, 10}, label},       {"-∞", {11.5, 4}, big},   {"S", {37.5, 10}, label}, {"-∞", {45, 6}, value},
        {"M", {68, 10}, label},      {"-∞", {75.5, 6}, value}, {"TP", {98.5, 10}, label}, {"-∞", {110.5, 6}, value},
    };
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_EQ(texts[i].at, expected[i].at);
        EXPECT_EQ(texts[i].font, expected[i].font);
        // Labels and values alternate, so odd items are the values.
        EXPECT_EQ(texts[i].colour, i % 2 ? palette::silence : Rgba::grey(0.6));
    }
}

TEST(TouchBarLoudnessView, ValuesTakeTheirColours)
{
    TouchBarLoudnessView view;
    // The snap starts with momentary, short-term and integrated, the reverse of the drawing order:
    // the third number, -14, is drawn first.
    view.snap = {-20.0, -10.0, -14.0, 3.0, -0.5, 48000};
    RecordingCanvas canvas;
    view.draw(canvas, 250, 30);
    const auto texts = canvas.texts();
    EXPECT_EQ(texts[1].text, "-14.0");
    EXPECT_EQ(texts[1].colour, palette::onTarget);
    EXPECT_EQ(texts[1].font.size, 17);
    // "-14.0" is five characters of 8.5, so S moves from 37.5 to 63.
    EXPECT_EQ(texts[2].at.x, 4 + 4.5 + 3 + 5 * 8.5 + 9) << "a longer value pushes the next item right";
    EXPECT_EQ(texts[3].colour, palette::over);
    EXPECT_EQ(texts[5].colour, palette::under);
    EXPECT_EQ(texts[7].text, "-0.5");
    EXPECT_EQ(texts[7].colour, palette::over);
}
