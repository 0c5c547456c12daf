#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Sums streams that each deliver audio on their own schedule (the playback streams of one
// application, recorded one by one, all in one channel map) into one signal of that many
// channels, in order, for one meter.
//
// Each stream has a lane: the frames it delivered that are not mixed yet. Whenever a lane
// receives frames, the frames every waited-for lane holds are summed and handed on, oldest
// first. A lane is waited for from its first frames until it falls `patience` frames behind
// a lane that has them while it has none: a paused or ended stream holds the others back for
// no longer than that, and its silence is silence in the mix. Its next frames join the mix
// where it stands. So does a stream on an output whose clock runs slow, now and then, once it
// has fallen that far behind. No frame is lost or handed on twice.
//
// Single-threaded: `add` runs on the thread that receives the streams' audio (their capture
// thread); lanes are added and removed while it does not run (CaptureThread::exclusive). `add` allocates
// nothing; what it hands on points into the mix's own memory until it returns.
class StreamMix {
public:
    // Receives the mix: `frames` interleaved frames of `channels()` samples.
    using Output = std::function<void(const float* interleaved, int64_t frames)>;

    struct Lane;

    // `capacity`: the most frames a lane takes at once (more are taken in pieces), more than
    // `patience`. Frames of `channels` samples (1..32).
    StreamMix(int64_t capacity, int64_t patience, Output output, size_t channels = 2);
    ~StreamMix();
    StreamMix(const StreamMix&) = delete;
    StreamMix& operator=(const StreamMix&) = delete;

    // A new lane, not waited for until its first frames. Allocates its room.
    Lane* addLane();
    // The lane goes with the frames it still holds.
    void removeLane(Lane* lane);
    size_t lanes() const { return lanes_.size(); }

    size_t channels() const { return width; }
    // Frames of another number of channels from now on: only while the mix has no lane.
    // Allocates its room.
    void setChannels(size_t channels);

    // `frames` interleaved frames of one lane's stream.
    void add(Lane* lane, const float* interleaved, int64_t frames);

private:
    void mixReady();
    void handOn(int64_t frames);

    const int64_t capacity;
    const int64_t patience;
    Output output;
    size_t width;  // samples a frame
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<float> mixed;  // interleaved, capacity frames
};
