#pragma once

#include <pulse/channelmap.h>

#include <optional>
#include <vector>

#include "engine/ChannelLayout.h"

namespace platform {

// The server's channel positions as the loudspeakers the meter weighs, and back: one table,
// both ways. A lone mono channel is the front centre; the server's auxiliary channels, which
// stand nowhere, are channels of no known place.
std::vector<Loudspeaker> speakersOf(const pa_channel_map& map);

// The map that records channels for these loudspeakers, in order: what speakersOf gave back
// for a map the server named. Nothing for more channels than a stream carries, or for a
// loudspeaker the server has no position for.
std::optional<pa_channel_map> channelMapOf(const std::vector<Loudspeaker>& speakers);

}  // namespace platform
