#include "engine/OrderedBlocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A chunk splits when full and each half then holds half its capacity, so a chunk taken from
// the pool serves at least this many inserts.
constexpr int64_t insertsPerChunk = OrderedBlocks::chunkCapacity / 2 - 1;

double largest(const OrderedBlocks::Chunk* chunk)
{
    return chunk->values[static_cast<size_t>(chunk->count - 1)];
}

}  // namespace

int64_t OrderedBlocks::wanted(int64_t values) const
{
    // One more for the first insert after a clear, which opens a chunk of its own.
    const int64_t needed = (values + insertsPerChunk - 1) / insertsPerChunk + 1;
    return std::max<int64_t>(0, needed - pool.spareCount());
}

void OrderedBlocks::adopt(Stock& stock)
{
    pool.adopt(stock);
    order.reserve(static_cast<size_t>(pool.total()));
    treeCounts.reserve(static_cast<size_t>(pool.total()) + 1);
    treeSums.reserve(static_cast<size_t>(pool.total()) + 1);
}

OrderedBlocks::Chunk* OrderedBlocks::takeChunk()
{
    Chunk* chunk = pool.take();
    chunk->count = 0;
    chunk->sum = 0.0;
    return chunk;
}

void OrderedBlocks::clear()
{
    for (Chunk* chunk : order)
        pool.give(chunk);
    order.clear();
    total = 0;
    rebuildTree();
}

// The chunk a value goes into: the first whose largest value is above it, else the last.
int64_t OrderedBlocks::chunkFor(double value) const
{
    const auto first = std::partition_point(order.begin(), order.end(),
                                            [value](const Chunk* chunk) { return largest(chunk) <= value; });
    return std::min(static_cast<int64_t>(first - order.begin()), static_cast<int64_t>(order.size()) - 1);
}

void OrderedBlocks::insert(double value)
{
    // The first value goes into a chunk of its own. Only then is a chunk in the order empty,
    // and an empty chunk has no largest value to look for the place by.
    int64_t index = 0;
    if (order.empty()) {
        order.push_back(takeChunk());
        rebuildTree();
    } else {
        index = chunkFor(value);
    }
    bool split = false;
    if (order[static_cast<size_t>(index)]->count == chunkCapacity) {
        splitAt(index);
        split = true;
        if (!(value < order[static_cast<size_t>(index + 1)]->values[0]))
            index += 1;
    }

    Chunk* chunk = order[static_cast<size_t>(index)];
    double* values = chunk->values.data();
    double* at = std::upper_bound(values, values + chunk->count, value);
    std::memmove(at + 1, at, static_cast<size_t>(values + chunk->count - at) * sizeof(double));
    *at = value;
    chunk->count += 1;
    chunk->sum += value;
    total += 1;
    if (split)
        rebuildTree();
    else
        addToTree(index, 1, value);
}

// Moves the upper half of a full chunk into a new one right after it.
void OrderedBlocks::splitAt(int64_t index)
{
    Chunk* lower = order[static_cast<size_t>(index)];
    Chunk* upper = takeChunk();
    const int half = lower->count / 2;
    upper->count = lower->count - half;
    std::memcpy(upper->values.data(), lower->values.data() + half, static_cast<size_t>(upper->count) * sizeof(double));
    lower->count = half;
    for (Chunk* chunk : {lower, upper}) {
        chunk->sum = 0.0;
        for (int i = 0; i < chunk->count; ++i)
            chunk->sum += chunk->values[static_cast<size_t>(i)];
    }
    order.insert(order.begin() + index + 1, upper);
}

void OrderedBlocks::rebuildTree()
{
    const size_t m = order.size();
    treeCounts.assign(m + 1, 0);
    treeSums.assign(m + 1, 0.0);
    for (size_t i = 1; i <= m; ++i) {
        treeCounts[i] += order[i - 1]->count;
        treeSums[i] += order[i - 1]->sum;
        const size_t parent = i + (i & (~i + 1));
        if (parent <= m) {
            treeCounts[parent] += treeCounts[i];
            treeSums[parent] += treeSums[i];
        }
    }
}

void OrderedBlocks::addToTree(int64_t index, int64_t count, double sum)
{
    const size_t m = order.size();
    for (auto i = static_cast<size_t>(index + 1); i <= m; i += i & (~i + 1)) {
        treeCounts[i] += count;
        treeSums[i] += sum;
    }
}

// The count and sum of the chunks before `index`.
OrderedBlocks::Tail OrderedBlocks::beforeChunk(int64_t index) const
{
    Tail before{0, 0.0};
    for (auto i = static_cast<size_t>(index); i > 0; i -= i & (~i + 1)) {
        before.count += treeCounts[i];
        before.sum += treeSums[i];
    }
    return before;
}

OrderedBlocks::Tail OrderedBlocks::above(double threshold) const
{
    const auto first = std::partition_point(order.begin(), order.end(),
                                            [threshold](const Chunk* chunk) { return largest(chunk) <= threshold; });
    if (first == order.end())
        return {0, 0.0};
    const Chunk* chunk = *first;
    const double* values = chunk->values.data();
    const double* from = std::upper_bound(values, values + chunk->count, threshold);
    double inside = 0.0;
    for (const double* v = from; v != values + chunk->count; ++v)
        inside += *v;

    // The later chunks' sum is the whole less the earlier ones': exact to rounding against the
    // whole, which is what a caller gating at a fraction of the mean needs (the values below
    // such a gate hold at most that fraction of the whole).
    const auto index = static_cast<int64_t>(first - order.begin());
    const Tail all = beforeChunk(static_cast<int64_t>(order.size()));
    const Tail upTo = beforeChunk(index + 1);
    return {all.count - upTo.count + (values + chunk->count - from), all.sum - upTo.sum + inside};
}

double OrderedBlocks::at(int64_t rank) const
{
    // Down the Fenwick tree to the chunk holding the rank.
    const size_t m = order.size();
    size_t position = 0;
    int64_t remaining = rank;
    for (size_t step = std::bit_floor(m); step > 0; step /= 2) {
        if (position + step <= m && treeCounts[position + step] <= remaining) {
            position += step;
            remaining -= treeCounts[position];
        }
    }
    return order[position]->values[static_cast<size_t>(remaining)];
}
