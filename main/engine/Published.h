#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// A value one thread writes and any other reads without a lock (a sequence lock): the writer
// never waits, and a reader that overlapped a write reads again. The value is kept as 64-bit
// atomic words, so a read never races with a write.
template <typename T>
class Published {
    static_assert(std::is_trivially_copyable_v<T>, "copied word by word");

public:
    explicit Published(const T& value) { store(value); }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    // One writer at a time.
    void store(const T& value)
    {
        std::array<uint64_t, words> bits{};
        std::memcpy(bits.data(), static_cast<const void*>(&value), sizeof(T));
        const uint64_t s = sequence.load(std::memory_order_relaxed);
        sequence.store(s + 1, std::memory_order_relaxed);  // odd: a write under way
        // Released word by word: a reader that sees one of them sees the odd count after it.
        for (size_t i = 0; i < words; ++i)
            data[i].store(bits[i], std::memory_order_release);
        sequence.store(s + 2, std::memory_order_release);
    }

    T load() const
    {
        std::array<uint64_t, words> bits{};
        for (int attempt = 1;; ++attempt) {
            const uint64_t before = sequence.load(std::memory_order_acquire);
            if ((before & 1) == 0) {
                for (size_t i = 0; i < words; ++i)
                    bits[i] = data[i].load(std::memory_order_acquire);
                if (sequence.load(std::memory_order_relaxed) == before)
                    break;
            }
            if (attempt % 64 == 0)
                std::this_thread::yield();  // a writer that was preempted halfway
        }
        T value{};
        std::memcpy(static_cast<void*>(&value), bits.data(), sizeof(T));
        return value;
    }

private:
    static constexpr size_t words = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    std::atomic<uint64_t> sequence{0};
    std::array<std::atomic<uint64_t>, words> data{};
};
