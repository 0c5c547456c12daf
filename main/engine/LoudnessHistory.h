#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ChunkPool.h"

// The readings at one hop end of the measurement, in LUFS and dBTP, −∞ where the snapshot
// has it. Single precision: a hundredth of a decibel needs six digits at most.
struct HistoryPoint {
    float momentary;
    float shortTerm;
    float integrated;
    float truePeakMax;

    bool operator==(const HistoryPoint&) const = default;
};

// Every hop of a measurement, appended in order: 16 bytes a hop, 576 KB per hour of
// programme, in chunks of 4096 hops (6 min 50 s) from a pool that another thread keeps
// stocked (see ChunkPool), so appending allocates only when nobody did.
class LoudnessHistory {
public:
    static constexpr int64_t chunkPoints = 4096;
    struct Chunk {
        std::array<HistoryPoint, chunkPoints> points;
    };
    using Stock = ChunkPool<Chunk>::Stock;

    void append(const HistoryPoint& point);
    // Empties the history; the storage stays.
    void clear();
    int64_t size() const { return count; }

    // Copies points [from, from + n) into out[0..n−1], n being what exists of them at most
    // `limit`; returns n.
    int64_t read(int64_t from, int64_t limit, HistoryPoint* out) const;

    // The chunks to add so that `points` more appends need no allocation.
    int64_t wanted(int64_t points) const;
    void adopt(Stock& stock);

private:
    ChunkPool<Chunk> pool;
    std::vector<Chunk*> chunks;  // in order; room for every chunk of the pool
    int64_t count = 0;
};
