#include <gtest/gtest.h>

#include <vector>

#include "capture/StreamMix.h"
#include "support/AllocationCounter.h"

// The mix of an application's streams, fed by hand: which frames it hands on, in what order,
// and when it stops waiting for a stream that delivers nothing.

namespace {

constexpr int64_t capacity = 1000;
constexpr int64_t patience = 100;

// A stream whose frame n is (k·10000 + n, -(k·10000 + n)): every frame of every stream is
// told apart by its value, and sums of whole numbers are exact.
struct Stream {
    int k;
    StreamMix::Lane* lane = nullptr;
    int64_t next = 0;  // its next frame

    float at(int64_t n) const { return static_cast<float>(k * 10000 + n); }

    // Delivers its next `frames` frames, interleaved as the layer hands them over.
    void deliver(StreamMix& mix, int64_t frames)
    {
        std::vector<float> buffer(static_cast<size_t>(2 * frames));
        for (int64_t i = 0; i < frames; ++i) {
            buffer[static_cast<size_t>(2 * i)] = at(next + i);
            buffer[static_cast<size_t>(2 * i + 1)] = -at(next + i);
        }
        mix.add(lane, buffer.data(), frames);
        next += frames;
    }
};

class Mix : public testing::Test {
protected:
    Mix() { streams.reserve(8); }  // references to its streams stay valid

    Stream& stream(int k)
    {
        streams.push_back(Stream{k, mix.addLane()});
        return streams.back();
    }

    std::vector<float> left;
    std::vector<float> right;
    StreamMix mix{capacity, patience, [this](const float* frame, int64_t frames) {
                      for (int64_t i = 0; i < frames; ++i) {
                          left.push_back(frame[2 * i]);
                          right.push_back(frame[2 * i + 1]);
                      }
                  }};
    std::vector<Stream> streams;
};

// What was handed on from frame `from` on, frame by frame: the sum of the streams listed,
// each from its own frame given beside it.
void expectSums(const std::vector<float>& left, const std::vector<float>& right, size_t from, size_t frames,
                const std::vector<std::pair<const Stream*, int64_t>>& starts)
{
    ASSERT_GE(left.size(), from + frames);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (const auto& [stream, start] : starts)
            sum += stream->at(start + static_cast<int64_t>(i));
        ASSERT_EQ(left[from + i], sum) << "frame " << from + i;
        ASSERT_EQ(right[from + i], -sum) << "frame " << from + i;
    }
}

}  // namespace

TEST_F(Mix, StreamsThatAllDeliverAreSummedFrameByFrameAsSoonAsEachHasDelivered)
{
    Stream& a = stream(1);
    Stream& b = stream(2);
    // Pieces of any size, in any order: what is handed on is what every stream that has
    // delivered has delivered.
    struct Step {
        Stream* stream;
        int64_t frames;
        size_t handedOn;  // in all, afterwards
    };
    const Step steps[] = {
        {&a, 48, 48},  // b has delivered nothing yet: not waited for
        {&b, 30, 48}, {&b, 30, 48}, {&a, 10, 58}, {&a, 40, 98}, {&b, 80, 98}, {&b, 2, 98}, {&a, 4, 102},
    };
    for (const Step& step : steps) {
        step.stream->deliver(mix, step.frames);
        EXPECT_EQ(left.size(), step.handedOn) << "after " << step.stream->k << " delivered " << step.frames;
    }
    expectSums(left, right, 0, 48, {{&a, 0}});
    expectSums(left, right, 48, 54, {{&a, 48}, {&b, 0}});
}

TEST_F(Mix, AStreamThatNeverDeliveredIsNotWaitedFor)
{
    Stream& a = stream(1);
    stream(2);  // a paused stream: recorded, silent
    a.deliver(mix, 480);
    a.deliver(mix, 480);
    EXPECT_EQ(left.size(), 960u);
    expectSums(left, right, 0, 960, {{&a, 0}});
}

// A stream that stops delivering holds the others back until they are `patience` ahead, then
// counts as silence; delivering again, it joins the mix where the mix stands.
TEST_F(Mix, AStreamThatStopsIsWaitedForAWhileThenCountsAsSilenceUntilItDeliversAgain)
{
    Stream& a = stream(1);
    Stream& b = stream(2);
    a.deliver(mix, 40);
    b.deliver(mix, 40);
    a.deliver(mix, 40);
    ASSERT_EQ(left.size(), 80u);

    a.deliver(mix, 60);  // b is late, or has stopped
    EXPECT_EQ(left.size(), 80u) << "waited for";
    a.deliver(mix, 39);
    EXPECT_EQ(left.size(), 80u) << "still, up to patience";
    a.deliver(mix, 1);
    EXPECT_EQ(left.size(), 180u) << "patience reached: b counts as silent";
    a.deliver(mix, 25);
    EXPECT_EQ(left.size(), 205u) << "a alone, at once";

    b.deliver(mix, 10);  // b again: waited for, and its frames join where the mix stands
    EXPECT_EQ(left.size(), 205u);
    a.deliver(mix, 30);
    EXPECT_EQ(left.size(), 215u);
    b.deliver(mix, 20);
    EXPECT_EQ(left.size(), 235u);

    expectSums(left, right, 0, 40, {{&a, 0}});
    expectSums(left, right, 40, 40, {{&a, 40}, {&b, 0}});
    expectSums(left, right, 80, 125, {{&a, 80}});
    expectSums(left, right, 205, 30, {{&a, 205}, {&b, 40}});
}

// Streams on outputs whose clocks differ: the faster one gets ahead, the slower one falls
// behind by `patience` now and then and joins again where the mix stands. Every frame of both
// is handed on, once, in its stream's order.
TEST_F(Mix, StreamsThatDriftApartLoseAndRepeatNothing)
{
    Stream& fast = stream(1);
    Stream& slow = stream(2);
    for (int i = 0; i < 400; ++i) {
        fast.deliver(mix, 10);
        slow.deliver(mix, i % 2 == 0 ? 9 : 8);
    }
    // Each frame handed on is the fast stream's next (10000 + n), the slow one's next
    // (20000 + n), or both (30000 + both n).
    int64_t nextFast = 0;
    int64_t nextSlow = 0;
    int64_t alone = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        const auto value = static_cast<int64_t>(left[i]);
        ASSERT_EQ(right[i], -left[i]);
        if (value >= 30000) {
            ASSERT_EQ(value, 30000 + nextFast++ + nextSlow++) << "frame " << i;
        } else if (value >= 20000) {
            ASSERT_EQ(value, 20000 + nextSlow++) << "frame " << i;
            alone += 1;
        } else {
            ASSERT_EQ(value, 10000 + nextFast++) << "frame " << i;
            alone += 1;
        }
    }
    EXPECT_GT(alone, 0) << "the slow stream fell behind and joined again";
    EXPECT_LT(fast.next - nextFast, patience) << "what the fast stream delivered is handed on, but for less than patience";
    EXPECT_EQ(slow.next, nextSlow) << "the slow stream's frames are all handed on";
}

TEST_F(Mix, AStreamThatGoesTakesWhatItHeldAndTheOthersGoOnAlone)
{
    Stream& a = stream(1);
    Stream& b = stream(2);
    a.deliver(mix, 30);
    b.deliver(mix, 50);
    a.deliver(mix, 30);
    ASSERT_EQ(left.size(), 60u);
    mix.removeLane(b.lane);  // 20 frames of b not mixed
    EXPECT_EQ(mix.lanes(), 1u);
    a.deliver(mix, 40);
    EXPECT_EQ(left.size(), 100u);
    expectSums(left, right, 0, 30, {{&a, 0}});
    expectSums(left, right, 30, 30, {{&a, 30}, {&b, 0}});
    expectSums(left, right, 60, 40, {{&a, 60}});
}

TEST_F(Mix, AddingAllocatesNothing)
{
    StreamMix quiet(capacity, patience, [](const float*, int64_t) {});
    Stream a{1, quiet.addLane()};
    Stream b{2, quiet.addLane()};
    std::vector<float> buffer(2 * 480, 0.25f);
    int64_t allocations = 0;
    {
        const AllocationCounter counter;
        for (int i = 0; i < 1000; ++i) {
            quiet.add(a.lane, buffer.data(), 480);
            if (i % 3 != 0)
                quiet.add(b.lane, buffer.data(), 480);  // b late and patchy
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

// Streams of any number of channels: each channel summed with the same channel of the others.
TEST(StreamMixChannels, EachChannelIsSummedWithItself)
{
    std::vector<float> out;
    StreamMix mix(
        capacity, patience, [&](const float* frames, int64_t count) { out.insert(out.end(), frames, frames + 6 * count); },
        2);
    mix.setChannels(6);
    EXPECT_EQ(mix.channels(), 6u);
    StreamMix::Lane* a = mix.addLane();
    StreamMix::Lane* b = mix.addLane();
    std::vector<float> frameA, frameB;
    for (int c = 0; c < 6; ++c) {
        frameA.push_back(static_cast<float>(c + 1));
        frameB.push_back(static_cast<float>(10 * (c + 1)));
    }
    std::vector<float> fromA, fromB;
    for (int i = 0; i < 50; ++i) {
        fromA.insert(fromA.end(), frameA.begin(), frameA.end());
        fromB.insert(fromB.end(), frameB.begin(), frameB.end());
    }
    mix.add(a, fromA.data(), 1);  // alone, before b is waited for
    mix.add(b, fromB.data(), 50);
    mix.add(a, fromA.data(), 49);
    ASSERT_EQ(out.size(), 6u * 50);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], (i < 6 ? 1.0f : 11.0f) * static_cast<float>(i % 6 + 1)) << "sample " << i;
    mix.setChannels(2);
    EXPECT_EQ(mix.channels(), 6u) << "not while it has lanes";
}
