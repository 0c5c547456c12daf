#pragma once

#include <functional>

// The test process's Qt application (made on first use), so that work posted to the main
// queue runs.
void ensureTestApplication();

// Runs the main thread's event loop until `done` is true or `seconds` have passed;
// returns `done`'s last value.
bool runEventsUntil(const std::function<bool()>& done, double seconds);
