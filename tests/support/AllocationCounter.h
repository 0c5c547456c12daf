#pragma once

#include <cstdint>

// Counts the allocations the calling thread makes while it counts, with new or with malloc:
// linked into a test program, it replaces the global operator new, malloc, calloc and realloc
// for the whole program.
class AllocationCounter {
public:
    AllocationCounter();   // starts counting on this thread, from 0
    ~AllocationCounter();  // stops
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int64_t count() const;
};
