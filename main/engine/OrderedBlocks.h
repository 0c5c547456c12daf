#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ChunkPool.h"

// A growing multiset of block energies in ascending order that answers what the gates ask
// in time that does not grow with the measurement: the count and sum of the values above a
// threshold, and the value of a given rank.
//
// The values live in order in chunks of at most 512; a Fenwick tree over the chunks holds
// their counts and sums. An insert moves at most one chunk's values and updates the tree;
// a full chunk splits in two and the tree is rebuilt, one entry per chunk, which happens at
// most once every 256 inserts. A query sums at most one chunk's values.
//
// Storage: chunks come from a pool (see ChunkPool); `insert` allocates only when the pool is
// empty. A thread that must not allocate has the pool stocked by another: `wanted` under the
// owner's lock, a stock made without it, `adopt` under the lock again. Memory: 8 bytes per value, at most twice that when inserts come in rising
// order (every split leaves half a chunk behind), plus 24 bytes per chunk of index.
class OrderedBlocks {
public:
    static constexpr int chunkCapacity = 512;

    struct Tail {
        int64_t count;
        double sum;
    };

    struct Chunk {
        std::array<double, chunkCapacity> values;
        int count = 0;
        double sum = 0.0;
    };

    using Stock = ChunkPool<Chunk>::Stock;

    void insert(double value);
    // Empties the set; the storage stays.
    void clear();
    int64_t size() const { return total; }

    // The values strictly above `threshold`.
    Tail above(double threshold) const;
    // The value of rank `rank`, 0 being the smallest; 0 ≤ rank < size().
    double at(int64_t rank) const;

    // The chunks to add so that `values` more inserts certainly need no allocation.
    int64_t wanted(int64_t values) const;
    int64_t chunkCount() const { return pool.total(); }
    // Takes the stock's chunks, and makes room in the index for them (on the caller's thread).
    void adopt(Stock& stock);

private:
    Chunk* takeChunk();
    int64_t chunkFor(double value) const;
    void splitAt(int64_t index);
    void rebuildTree();
    void addToTree(int64_t index, int64_t count, double sum);
    Tail beforeChunk(int64_t index) const;

    ChunkPool<Chunk> pool;
    std::vector<Chunk*> order;                  // the chunks in use, in the order of their values
    std::vector<int64_t> treeCounts;            // Fenwick tree over `order`, 1-based
    std::vector<double> treeSums;
    int64_t total = 0;
};
