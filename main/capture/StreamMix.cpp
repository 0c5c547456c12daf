#include "capture/StreamMix.h"

#include <algorithm>
#include <cstring>

struct StreamMix::Lane {
    std::vector<float> frames;  // interleaved, oldest first
    int64_t held = 0;
    bool waited = false;
};

StreamMix::StreamMix(int64_t capacityFrames, int64_t patienceFrames, Output out, size_t channels)
    : capacity(std::max<int64_t>(2, capacityFrames)),
      patience(std::clamp<int64_t>(patienceFrames, 1, capacity - 1)),
      output(std::move(out)),
      width(std::clamp<size_t>(channels, 1, 32)),
      mixed(width * static_cast<size_t>(capacity), 0.0f)
{
}

void StreamMix::setChannels(size_t channels)
{
    if (!lanes_.empty())
        return;
    width = std::clamp<size_t>(channels, 1, 32);
    mixed.assign(width * static_cast<size_t>(capacity), 0.0f);
}

StreamMix::~StreamMix() = default;

StreamMix::Lane* StreamMix::addLane()
{
    auto lane = std::make_unique<Lane>();
    lane->frames.assign(width * static_cast<size_t>(capacity), 0.0f);
    lanes_.push_back(std::move(lane));
    return lanes_.back().get();
}

void StreamMix::removeLane(Lane* lane)
{
    lanes_.erase(std::remove_if(lanes_.begin(), lanes_.end(), [&](const auto& l) { return l.get() == lane; }),
                 lanes_.end());
}

void StreamMix::add(Lane* lane, const float* interleaved, int64_t frames)
{
    // After each mix every lane holds less than `capacity`: a lane is waited for only while it
    // is fewer than `patience` frames behind, and the mix hands on all the slowest one has.
    const auto w = static_cast<int64_t>(width);
    while (frames > 0) {
        const int64_t piece = std::min(frames, capacity - lane->held);
        std::copy(interleaved, interleaved + piece * w, lane->frames.data() + lane->held * w);
        lane->held += piece;
        lane->waited = true;
        interleaved += piece * w;
        frames -= piece;
        mixReady();
    }
}

void StreamMix::mixReady()
{
    int64_t leader = 0;
    for (const auto& lane : lanes_)
        leader = std::max(leader, lane->held);
    // A lane with nothing while another is `patience` ahead is not playing now.
    if (leader >= patience)
        for (const auto& lane : lanes_)
            if (lane->held == 0)
                lane->waited = false;
    int64_t ready = leader;
    for (const auto& lane : lanes_)
        if (lane->waited)
            ready = std::min(ready, lane->held);
    if (ready > 0)
        handOn(ready);
}

// Hands on the oldest `frames` frames of every lane, summed; a lane holding fewer (one that
// is not waited for: none) adds silence for the rest.
void StreamMix::handOn(int64_t frames)
{
    const auto w = static_cast<int64_t>(width);
    std::fill(mixed.begin(), mixed.begin() + w * frames, 0.0f);
    for (const auto& lane : lanes_) {
        const int64_t used = std::min(frames, lane->held);
        float* own = lane->frames.data();
        for (int64_t i = 0; i < w * used; ++i)
            mixed[static_cast<size_t>(i)] += own[i];
        lane->held -= used;
        if (lane->held > 0)
            std::memmove(own, own + w * used, static_cast<size_t>(w * lane->held) * sizeof(float));
    }
    output(mixed.data(), frames);
}
