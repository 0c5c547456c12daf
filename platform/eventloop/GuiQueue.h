#pragma once

#include <functional>

namespace platform {

// The GUI thread's queue: work posted here runs on the GUI thread's event loop, in order.
// Safe to call from any thread. Without a running application nothing is run.
class GuiQueue {
public:
    static void async(std::function<void()> work);
    static void asyncAfter(double seconds, std::function<void()> work);
};

}  // namespace platform
