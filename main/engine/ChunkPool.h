#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Fixed-size chunks of storage for a structure that grows on a thread that must not
// allocate. The structure takes chunks from the pool and gives them back; another thread
// keeps the pool stocked: it makes a `Stock` without holding the structure's lock and hands
// it over with `adopt` under the lock. `take` allocates only when nobody kept the pool stocked.
template <class Chunk>
class ChunkPool {
public:
    using Stock = std::vector<std::unique_ptr<Chunk>>;

    static Stock make(int64_t count)
    {
        Stock stock;
        stock.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            stock.push_back(std::make_unique<Chunk>());
        return stock;
    }

    // Takes the stock's chunks. The pool's own lists grow here, on the caller's thread, so
    // that giving back and taking never have to.
    void adopt(Stock& stock)
    {
        owned.reserve(owned.size() + stock.size());
        spare.reserve(owned.size() + stock.size());
        for (std::unique_ptr<Chunk>& chunk : stock) {
            spare.push_back(chunk.get());
            owned.push_back(std::move(chunk));
        }
        stock.clear();
    }

    Chunk* take()
    {
        if (spare.empty()) {
            owned.push_back(std::make_unique<Chunk>());
            spare.reserve(owned.size());
            spare.push_back(owned.back().get());
        }
        Chunk* chunk = spare.back();
        spare.pop_back();
        return chunk;
    }

    void give(Chunk* chunk) { spare.push_back(chunk); }

    int64_t spareCount() const { return static_cast<int64_t>(spare.size()); }
    int64_t total() const { return static_cast<int64_t>(owned.size()); }

private:
    std::vector<std::unique_ptr<Chunk>> owned;
    std::vector<Chunk*> spare;  // room for every owned chunk
};
