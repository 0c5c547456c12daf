/*
 * Feeds tones and silence into MeterEngine and checks the waveform columns it builds, each 5 ms of
 * the mono mix with its lowest and highest value and a colour. columnsOf reads them back without
 * using them up, so a test may ask repeatedly as it feeds more. The later tests count frames
 * exactly, to pin where a column ends when the rate does not divide evenly or changes halfway
 * through a column.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/MeterEngine.h"
#include "support/Signals.h"

namespace {

// Gives the same double as a two-digit literal, so exact comparison works: 0.1512 becomes 15, and
// 15 / 100 is the double written 0.15. A result of -0.0 still equals 0.0.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

std::vector<WaveColumn> columnsOf(MeterEngine& meter, int64_t count)
{
    std::vector<WaveColumn> buffer;
    // readColumns returns how many columns it had, and the buffer is cut down to that; asking for
    // more than exist is fine.
    buffer.resize(static_cast<size_t>(meter.readColumns(count, buffer)));
    return buffer;
}

}  // namespace

TEST(WaveColumns, SilenceAndAntiphaseGiveEmptyColumns)
{
    const std::vector<float> tone = sine(1000.0, 1.0, 48000, 48000);
    std::vector<float> inverted(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        inverted[i] = -tone[i];

    for (const auto& [name, frames] : {std::pair{"silence", interleave(silence(48000), silence(48000))},
                                       std::pair{"antiphase", interleave(tone, inverted)}}) {
        SCOPED_TRACE(name);
        MeterEngine meter;
        feedInterleaved(meter, frames, 1000);
        const std::vector<WaveColumn> columns = columnsOf(meter, 200);
        // 48000 frames at 240 a column.
        ASSERT_EQ(columns.size(), 200u);
        for (const WaveColumn& c : columns) {
            EXPECT_EQ(c.lo, 0.0f);
            EXPECT_EQ(c.hi, 0.0f);
            EXPECT_EQ(c.r, 0.0f);
            EXPECT_EQ(c.g, 0.0f);
            EXPECT_EQ(c.b, 0.0f);
        }
    }
}

TEST(WaveColumns, ColourShowsTheDominantBand)
{
    struct Case {
        double frequency;
        double r, g, b;
    };
    for (const Case c : {Case{1000, 0.15, 1.00, 0.70}, Case{10000, 0.01, 0.16, 1.00}, Case{100, 1.00, 0.73, 0.11}}) {
        SCOPED_TRACE(c.frequency);
        MeterEngine meter;
        feedMono(meter, sine(c.frequency, 1.0, 48000, 48000));
        const WaveColumn last = columnsOf(meter, 200).back();
        EXPECT_EQ(round2(last.r), c.r);
        EXPECT_EQ(round2(last.g), c.g);
        EXPECT_EQ(round2(last.b), c.b);
        // Exact, because the colour is scaled until its largest part is 1.
        EXPECT_EQ(std::max({last.r, last.g, last.b}), 1.0f);
    }
}

TEST(WaveColumns, ExtremesFollowTheMonoMix)
{
    MeterEngine kilohertz;
    feedMono(kilohertz, sine(1000.0, 1.0, 48000, 48000));
    // A column holds 240 frames, five whole cycles of 48, and each cycle has samples on both
    // crests.
    for (const WaveColumn& c : columnsOf(kilohertz, 100)) {
        EXPECT_EQ(round2(c.lo), -1.0);
        EXPECT_EQ(round2(c.hi), 1.0);
    }

    // At 100 Hz a 5 ms column holds half a cycle: the columns alternate halves.
    MeterEngine hundred;
    feedMono(hundred, sine(100.0, 1.0, 48000, 48000));
    const std::vector<WaveColumn> columns = columnsOf(hundred, 100);
    for (size_t i = 0; i < columns.size(); ++i) {
        const bool upper = i % 2 == 0;  // the sine starts rising, and 100 columns end on a whole cycle
        EXPECT_EQ(round2(columns[i].lo), upper ? 0.0 : -1.0) << i;
        EXPECT_EQ(round2(columns[i].hi), upper ? 1.0 : 0.0) << i;
    }
}

TEST(WaveColumns, ColumnCountFollowsTheRate)
{
    MeterEngine at48k;
    feedMono(at48k, silence(48000), 1023);
    EXPECT_EQ(columnsOf(at48k, 12000).size(), 200u);

    MeterEngine at44k;
    ASSERT_TRUE(at44k.configure(44100));
    feedMono(at44k, silence(44100), 1023);
    // 5 ms at 44100 Hz is 220.5 frames, taken as 221. 199 columns use 43979 and leave 121, so 99
    // more are one short and the next completes the column.
    EXPECT_EQ(columnsOf(at44k, 12000).size(), 199u);  // 121 frames carried over
    feedMono(at44k, silence(99));
    EXPECT_EQ(columnsOf(at44k, 12000).size(), 199u);
    feedMono(at44k, silence(1));
    EXPECT_EQ(columnsOf(at44k, 12000).size(), 200u);
}

TEST(WaveColumns, ColumnLongerThanTheNewSizeEndsAtTheNextFrame)
{
    MeterEngine meter;
    ASSERT_TRUE(meter.configure(96000));  // 480 frames a column
    feedMono(meter, sine(440.0, 0.5, 96000, 300));
    ASSERT_TRUE(meter.configure(8000));  // 40 frames a column; 300 already built
    EXPECT_EQ(columnsOf(meter, 10).size(), 0u);
    feedMono(meter, silence(1));
    // The 301st frame finds the column past its 40 and ends it. The next one then takes a full 40,
    // the 39 and 1 fed below.
    ASSERT_EQ(columnsOf(meter, 10).size(), 1u);
    EXPECT_GT(columnsOf(meter, 10)[0].hi, 0.4f);  // the column kept what it had
    feedMono(meter, silence(39));
    EXPECT_EQ(columnsOf(meter, 10).size(), 1u);
    feedMono(meter, silence(1));
    EXPECT_EQ(columnsOf(meter, 10).size(), 2u);
}
