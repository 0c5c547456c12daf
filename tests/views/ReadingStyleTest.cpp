/*
 * Pins down how readings are turned into text and colour, mostly through tables of a value and its
 * expected result. Loudness formatters and colours first decide whether the value is a reading,
 * and only then round it or measure its distance from the target. Peaks go through their own
 * formatter and colour scale, which reject infinities and not-a-number but have no floor. The
 * number texts must not change with the locale, so some checks run under a German one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Views/ColourScales.h"
#include "Views/NumberFormatting.h"
#include "Views/Readings.h"
#include "support/ScopedLocale.h"

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
}

TEST(FmtLU, PrintsReadingsAndNoReading)
{
    struct Case {
        double value;
        int64_t digits;
        const char* text;
    };
    // The rows at no digits show ties going to the even neighbour: -0.5 gives "-0" and 1.5 gives
    // "+2". -14.35 is no tie, as its nearest double lies slightly nearer zero, hence "-14.3". A
    // negative value that rounds to zero keeps its minus, unlike in fmtRelative.
    const Case cases[] = {
        {-70.0, 1, "-∞"},      {-69.99, 1, "-70.0"},   // the floor is on the value, not the text
        {-inf, 1, "-∞"},       {inf, 1, "-∞"},          {std::nan(""), 1, "-∞"},
        {-14.25, 1, "-14.2"},  {-14.35, 1, "-14.3"},    // exact binary values, ties to even
        {-0.04, 1, "-0.0"},    {0.0, 1, "0.0"},         {0.04, 1, "0.0"},  // zero at the precision shown: no sign
        {3.96, 1, "+4.0"},     {0.05, 2, "+0.05"},      // above zero: signed, as below
        {-14.0, 0, "-14"},     {-16.4, 0, "-16"},       {-0.5, 0, "-0"},  {1.5, 0, "+2"},
        {-23.456, 2, "-23.46"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fmtLU(c.value, c.digits), c.text) << c.value << " with " << c.digits << " digits";
}

TEST(FmtPeak, PrintsAnyPeakSignedAsReadings)
{
    EXPECT_EQ(fmtPeak(0.4, 1), "+0.4");
    EXPECT_EQ(fmtPeak(-0.4, 1), "-0.4");
    EXPECT_EQ(fmtPeak(0.0, 1), "0.0");
    EXPECT_EQ(fmtPeak(-80.0, 1), "-80.0") << "no floor for peaks";
    EXPECT_EQ(fmtPeak(-inf, 1), "-∞");
}

// The value is rounded to a tenth first and the decimal dropped if it is then zero: -14.04 becomes
// -14.0 and prints as "-14", while -18.26 becomes "-18.3".
TEST(FmtTarget, ToATenthAndWholeWhereTheTenthIs)
{
    EXPECT_EQ(fmtTarget(-14.0), "-14");
    EXPECT_EQ(fmtTarget(-24.5), "-24.5");
    EXPECT_EQ(fmtTarget(-14.04), "-14");
    EXPECT_EQ(fmtTarget(-18.26), "-18.3");
}

TEST(FmtRelative, SignedDistanceFromTheTargetAndNoReadingAsBefore)
{
    struct Case {
        double value;
        double target;
        const char* text;
    };
    // The distance is value minus target, rounded after the subtraction: -69.99 against -16 is
    // -53.99, shown as "-54.0". In the last row the distance would be a plain +10, yet -70 is no
    // reading and prints as such.
    const Case cases[] = {
        {-12.8, -14.0, "+1.2"},  {-14.4, -14.0, "-0.4"},  {-14.0, -14.0, "0.0"},
        {-14.04, -14.0, "0.0"},  {-13.96, -14.0, "0.0"},  // no "-0.0" or "+0.0": on target at this precision
        {-13.94, -14.0, "+0.1"}, {-3.9, -14.0, "+10.1"},  {-69.99, -16.0, "-54.0"},
        {-70.0, -14.0, "-∞"},    {-inf, -14.0, "-∞"},     {std::nan(""), -14.0, "-∞"},
        {inf, -14.0, "-∞"},      {-70.0, -80.0, "-∞"},    // the reading decides, not the distance
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmtRelative(c.value, c.target, 1), c.text) << c.value << " against " << c.target;
        // fmtLoudness only chooses by its flag: true must give the same text as fmtRelative, false
        // the same as fmtLU, whatever the target.
        EXPECT_EQ(fmtLoudness(c.value, c.target, true, 1), c.text);
        EXPECT_EQ(fmtLoudness(c.value, c.target, false, 1), fmtLU(c.value, 1)) << "in LUFS as before";
    }
    EXPECT_EQ(fmtRelative(-13.0, -14.0, 0), "+1");
    EXPECT_EQ(std::string(loudnessUnit(true)), "LU");
    EXPECT_EQ(std::string(loudnessUnit(false)), "LUFS");
    // In force until the test ends. German uses a decimal comma, so a formatter that followed the
    // locale would give "+1,45".
    ScopedLocale german("de_DE.UTF-8");
    EXPECT_EQ(fmtRelative(-12.55, -14.0, 2), "+1.45");
}

TEST(FmtLU, UsesAPointWhateverTheLocale)
{
    ScopedLocale german("de_DE.UTF-8");
    EXPECT_EQ(fmtLU(-23.45, 1), "-23.4");
    // Large enough for a thousands separator to appear: German formatting would make it "1.234,5".
    EXPECT_EQ(fmtLU(1234.5, 1), "+1234.5");  // no grouping either
}

// Against a target that names no tolerance: on target within 1 LU, amber up to 2 LU past it.
TEST(ColourScales, LoudnessByDistanceFromTheTarget)
{
    struct Case {
        double value;
        platform::Rgba colour;
    };
    // The scale is lopsided: above the target amber lies between green and over, below it green
    // turns straight to under, so -15.1 is already under. At the upper edge -11 is 3 above and
    // still amber, -10.9 is over. The edges are whole numbers, exact in binary, so no rounding can
    // move them.
    const Case cases[] = {
        {-14.0, palette::onTarget}, {-15.0, palette::onTarget}, {-13.0, palette::onTarget},  // |d| = 1: green
        {-11.0, palette::warning},  {-12.5, palette::warning},                              // up to 3 above
        {-10.9, palette::over},     {0.0, palette::over},
        {-15.1, palette::under},    {-60.0, palette::under},
        {-70.0, palette::silence},  {-inf, palette::silence}, {std::nan(""), palette::silence},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loudnessColor(c.value, -14.0, Readings::defaultTolerance), c.colour) << c.value;
}

TEST(ColourScales, TruePeakByDistanceFromTheCeiling)
{
    struct Case {
        double value;
        double ceiling;
        platform::Rgba colour;
    };
    // A peak exactly at the ceiling is a warning, and only one above it is over. The warning zone
    // reaches down to, but leaves out, 1 below the ceiling: under -1, -1.5 warns and -2 is safe.
    // Plus infinity counts as no reading, not as over.
    const Case cases[] = {
        {-0.99, -1.0, palette::over},   {0.0, -1.0, palette::over},     {3.0, -1.0, palette::over},
        {-1.0, -1.0, palette::warning}, {-1.5, -1.0, palette::warning},
        {-2.0, -1.0, palette::safe},    {-100.0, -1.0, palette::safe},  // no floor for true peak
        {-1.5, -2.0, palette::over},    {-2.5, -2.0, palette::warning}, {-3.0, -2.0, palette::safe},  // ATSC's -2
        {-0.5, 0.0, palette::warning},  {0.1, 0.0, palette::over},      {-1.0, 0.0, palette::safe},
        {-inf, -1.0, palette::silence}, {inf, -1.0, palette::silence},  {std::nan(""), -1.0, palette::silence},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truePeakColor(c.value, c.ceiling), c.colour) << c.value << " under " << c.ceiling;
}
