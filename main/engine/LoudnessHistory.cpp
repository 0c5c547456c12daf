#include "engine/LoudnessHistory.h"

#include <algorithm>

void LoudnessHistory::append(const HistoryPoint& point)
{
    if (count == static_cast<int64_t>(chunks.size()) * chunkPoints)
        chunks.push_back(pool.take());
    chunks[static_cast<size_t>(count / chunkPoints)]->points[static_cast<size_t>(count % chunkPoints)] = point;
    count += 1;
}

void LoudnessHistory::clear()
{
    for (Chunk* chunk : chunks)
        pool.give(chunk);
    chunks.clear();
    count = 0;
}

int64_t LoudnessHistory::read(int64_t from, int64_t limit, HistoryPoint* out) const
{
    if (from < 0 || from >= count || limit <= 0)
        return 0;
    const int64_t n = std::min(limit, count - from);
    for (int64_t done = 0; done < n;) {
        const int64_t at = from + done;
        const int64_t inChunk = std::min(n - done, chunkPoints - at % chunkPoints);
        const HistoryPoint* first = chunks[static_cast<size_t>(at / chunkPoints)]->points.data() + at % chunkPoints;
        std::copy(first, first + inChunk, out + done);
        done += inChunk;
    }
    return n;
}

int64_t LoudnessHistory::wanted(int64_t points) const
{
    // The chunk in use may be full: the next append already opens a new one.
    const int64_t needed = (points + chunkPoints - 1) / chunkPoints + 1;
    return std::max<int64_t>(0, needed - pool.spareCount());
}

void LoudnessHistory::adopt(Stock& stock)
{
    pool.adopt(stock);
    chunks.reserve(static_cast<size_t>(pool.total()));
}
