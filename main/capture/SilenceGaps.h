#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// Which digital silence in what a recording delivers is a gap rather than programme: it is told
// to the meter as one (MeterEngine::fillGap) just before it, so that the meter shows it live but
// measures the sound on either side of it joined. Sound is measured wherever it comes.
//
// Two kinds of silence are a gap:
// - A catch-up. A sound server that stood still (frozen, say) and runs again may render the time
//   it lost at once (PulseAudio's null sink does): what its players had buffered, then their
//   underrun silence, which nobody played. That audio arrives much faster than real time. So the
//   frames received further ahead of the clock than the stream stood at its lowest of late (see
//   paceWindow), by more than two deliveries and 30 ms (a capture thread woken late), are a
//   catch-up. A stream that merely comes back after a stall, at the pace of real time
//   (PipeWire's), has none. A capture thread held up reads the backlog the server kept for it in
//   the same way; only its digital silence, if any, is then cut.
// - An output the programme left. Once the default output changed and what played moved with
//   it, the recording of the old output carries only that output's silence until the new one is
//   recorded (see setLeft).
//
// A run of silence is one of at least a millisecond: a sample of zero within sound is sound.
// Frames of silence are those the meter reads as none (zero or not a number on its two
// channels). Never allocates.
class SilenceGaps {
public:
    // A catch-up is measured from the lowest the stream stood against the clock over the last
    // half to whole of this: what arrives at the pace of real time that soon after one still
    // counts as a catch-up (its silence, if any, cut too), and one that takes longer to arrive is
    // cut only so far.
    static constexpr double paceWindow = 0.5;

    // `rate`: the recording's, in Hz; `channels`: interleaved in each frame the recording hands
    // on; `deliveryFrames`: as in setDeliveryFrames.
    SilenceGaps(double rate, uint32_t channels, uint32_t deliveryFrames);

    // Whether the programme left the output recorded (the default output is another now). Any
    // thread; taken up from the next delivery on.
    void setLeft(bool left) { left_.store(left, std::memory_order_relaxed); }
    // The frames the server hands on at once, as asked for: a delivery that size on time is no
    // catch-up. Any thread.
    void setDeliveryFrames(uint32_t frames) { deliveryFrames.store(frames, std::memory_order_relaxed); }

    // The monotonic clock `pass` is meant to be given, in seconds.
    static double arrivalTime()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // `frames` interleaved frames that arrived at `now` (seconds of a monotonic clock), in order:
    // `meter(samples, n)` is called for each run of them, and `gap()` just before each run of
    // silence that is a gap. Capture thread.
    template <typename Meter, typename Gap>
    void pass(const float* interleaved, uint32_t frames, double now, Meter&& meter, Gap&& gap)
    {
        const uint32_t catchUp = catchUpFrom(frames, now);
        const uint32_t from = left_.load(std::memory_order_relaxed) ? 0 : catchUp;
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t cut = gapFrom(interleaved, done, frames, from);
            if (cut > done)
                meter(at(interleaved, done), cut - done);
            if (cut == frames)
                return;
            gap();
            const uint32_t sound = soundFrom(interleaved, cut, frames);
            meter(at(interleaved, cut), sound - cut);  // the gap's silence, shown live only
            done = sound;
        }
    }

private:
    // Frames that arrive ahead of real time by more than this are a catch-up: two deliveries and
    // 30 ms for a capture thread woken late.
    double allowance() const;
    const float* at(const float* interleaved, uint32_t frame) const
    {
        return interleaved + static_cast<size_t>(frame) * channels;
    }
    bool silent(const float* interleaved, uint32_t frame) const;
    // Notes `frames` arriving at `now`; the first of them that is part of a catch-up (`frames`:
    // none is).
    uint32_t catchUpFrom(uint32_t frames, double now);
    // Where a run of silence that is a gap begins, at or after `done` and in its part from
    // `from` on, or `frames` for none; counts the silent frames it passes.
    uint32_t gapFrom(const float* interleaved, uint32_t done, uint32_t frames, uint32_t from);
    // The first frame of sound at or after `start`, or `frames`; counts the silent frames it passes.
    uint32_t soundFrom(const float* interleaved, uint32_t start, uint32_t frames);

    const double rate;
    const uint32_t channels;    // every one is metered: a tone on a surround alone is sound
    const uint32_t shortestRun; // frames of silence that make a run
    std::atomic<bool> left_{false};
    std::atomic<uint32_t> deliveryFrames{0};

    // Capture thread. The lead is the frames received beyond what real time brought since the
    // first delivery; its lowest within the last paceWindow is where real time stands.
    bool started = false;
    double firstArrival = 0.0;
    double received = 0.0;
    double halfStart = 0.0;      // when the half of the window in progress began
    double lowestBefore = 0.0;   // the lowest lead in the half before it
    double lowestNow = 0.0;      // and in this one
    uint32_t silentRun = 0;      // frames of silence up to the last one passed, across deliveries
};
