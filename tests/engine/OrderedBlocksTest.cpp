/*
 * Checks OrderedBlocks against the plainest model of it, a sorted vector. Sets of 5000 values in
 * four orders go in one by one, and expectSameAs compares the size, every rank and the tails above
 * many thresholds. The first test does this at intervals during the filling and again after a
 * clear. The second stocks the chunk pool beforehand, in the order wanted, make, adopt, and then
 * requires that no insert adds a chunk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/OrderedBlocks.h"

namespace {

struct Arrival {
    std::string name;
    std::vector<double> values;
};

// Orders of arrival that stress the chunks differently: scattered, only rising (every split
// leaves half a chunk behind), only falling, and long runs of equal values.
std::vector<Arrival> arrivals()
{
    const int n = 5000;
    std::mt19937 random(3342);
    std::uniform_real_distribution<double> energy(1e-7, 1.0);
    std::vector<double> scattered(n), rising(n), falling(n), repeated(n);
    for (int i = 0; i < n; ++i) {
        scattered[i] = energy(random);
        rising[i] = 1e-6 * (i + 1);
        falling[i] = 1e-6 * (n - i);
        repeated[i] = 0.25 * (1 + (i / 700) % 3);  // 0.25, 0.5, 0.75 in runs of 700
    }
    return {{"scattered", scattered}, {"rising", rising}, {"falling", falling}, {"repeated", repeated}};
}

// Checks every rank and the tail above a spread of thresholds, including the values themselves.
void expectSameAs(const OrderedBlocks& blocks, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Fatal, so that a set of the wrong size is not asked for ranks past its end below.
    ASSERT_EQ(blocks.size(), static_cast<int64_t>(values.size()));
    for (size_t rank = 0; rank < values.size(); ++rank)
        ASSERT_EQ(blocks.at(static_cast<int64_t>(rank)), values[rank]) << "rank " << rank;
    std::vector<double> thresholds = {0.0, -1.0, 2.0};
    // A tail holds the values strictly greater than its threshold. For a stored 0.5, the threshold
    // 0.5 leaves its equals out, the next double below takes them in, and 0.75 lies well above.
    for (size_t i = 0; i < values.size(); i += 97)
        thresholds.insert(thresholds.end(), {values[i], std::nextafter(values[i], 0.0), values[i] * 1.5});
    for (double threshold : thresholds) {
        int64_t count = 0;
        double sum = 0.0, whole = 0.0;
        for (double v : values) {
            whole += v;
            if (v > threshold)
                count += 1, sum += v;
        }
        const OrderedBlocks::Tail tail = blocks.above(threshold);
        ASSERT_EQ(tail.count, count) << "above " << threshold;
        // The allowance scales with the sum of all values, not of the tail, so an empty or tiny
        // tail still has room for rounding from another order of adding.
        ASSERT_NEAR(tail.sum, sum, whole * 1e-13) << "above " << threshold;
    }
}

}  // namespace

TEST(OrderedBlocks, AnswersAsASortedListOfTheValuesDoes)
{
    for (const Arrival& arrival : arrivals()) {
        SCOPED_TRACE(arrival.name);
        OrderedBlocks blocks;
        EXPECT_EQ(blocks.above(0.0).count, 0);
        std::vector<double> inserted;
        for (size_t i = 0; i < arrival.values.size(); ++i) {
            blocks.insert(arrival.values[i]);
            inserted.push_back(arrival.values[i]);
            // Often enough to see the state right after splits, and at the end.
            if (i % 613 == 0 || i + 1 == arrival.values.size())
                expectSameAs(blocks, inserted);
        }

        // Cleared, the storage serves a new set.
        const int64_t chunks = blocks.chunkCount();
        blocks.clear();
        EXPECT_EQ(blocks.size(), 0);
        EXPECT_EQ(blocks.above(-1.0).count, 0);
        std::vector<double> again(arrival.values.rbegin(), arrival.values.rend());
        for (double v : again)
            blocks.insert(v);
        expectSameAs(blocks, again);
        // The second set arrives in reverse, which may split chunks at other places, hence one
        // chunk of leeway.
        EXPECT_LE(blocks.chunkCount(), chunks + 1);
    }
}

TEST(OrderedBlocks, AStockedPoolServesTheInsertsItWasStockedFor)
{
    for (const Arrival& arrival : arrivals()) {
        SCOPED_TRACE(arrival.name);
        OrderedBlocks blocks;
        const auto n = static_cast<int64_t>(arrival.values.size());
        const int64_t wanted = blocks.wanted(n);
        OrderedBlocks::Stock stock = ChunkPool<OrderedBlocks::Chunk>::make(wanted);
        blocks.adopt(stock);
        EXPECT_EQ(blocks.wanted(n), 0);
        // Counted after the stock is in, so any chunk added during the inserts shows as a
        // difference.
        const int64_t chunks = blocks.chunkCount();
        for (double v : arrival.values)
            blocks.insert(v);
        EXPECT_EQ(blocks.chunkCount(), chunks) << "the pool had to grow by itself";
        expectSameAs(blocks, arrival.values);
    }
}
