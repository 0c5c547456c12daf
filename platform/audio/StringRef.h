#pragma once

#include <atomic>
#include <string>

namespace platform {

// A string object handed over by a property read: the reader owns it and releases it.
struct StringObject {
    std::string text;
};
using StringRef = const StringObject*;

// String objects made and not yet released, in the whole process (for leak checks).
inline std::atomic<long> liveStringRefs{0};

inline StringRef makeStringRef(std::string text)
{
    ++liveStringRefs;
    return new StringObject{std::move(text)};
}

// Releases a string object; null is ignored.
inline void release(StringRef string)
{
    if (!string)
        return;
    --liveStringRefs;
    delete string;
}

}  // namespace platform
