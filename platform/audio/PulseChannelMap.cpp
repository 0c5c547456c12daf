#include "platform/audio/PulseChannelMap.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform {

namespace {

using S = Loudspeaker;

// The positions that name a loudspeaker, each once.
constexpr std::pair<pa_channel_position_t, Loudspeaker> positions[] = {
    {PA_CHANNEL_POSITION_FRONT_LEFT, S::frontLeft},
    {PA_CHANNEL_POSITION_FRONT_RIGHT, S::frontRight},
    {PA_CHANNEL_POSITION_FRONT_CENTER, S::frontCentre},
    {PA_CHANNEL_POSITION_LFE, S::lowFrequency},
    {PA_CHANNEL_POSITION_REAR_LEFT, S::backLeft},
    {PA_CHANNEL_POSITION_REAR_RIGHT, S::backRight},
    {PA_CHANNEL_POSITION_REAR_CENTER, S::backCentre},
    {PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, S::frontLeftOfCentre},
    {PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER, S::frontRightOfCentre},
    {PA_CHANNEL_POSITION_SIDE_LEFT, S::sideLeft},
    {PA_CHANNEL_POSITION_SIDE_RIGHT, S::sideRight},
    {PA_CHANNEL_POSITION_TOP_CENTER, S::topCentre},
    {PA_CHANNEL_POSITION_TOP_FRONT_LEFT, S::topFrontLeft},
    {PA_CHANNEL_POSITION_TOP_FRONT_CENTER, S::topFrontCentre},
    {PA_CHANNEL_POSITION_TOP_FRONT_RIGHT, S::topFrontRight},
    {PA_CHANNEL_POSITION_TOP_REAR_LEFT, S::topBackLeft},
    {PA_CHANNEL_POSITION_TOP_REAR_CENTER, S::topBackCentre},
    {PA_CHANNEL_POSITION_TOP_REAR_RIGHT, S::topBackRight},
};

}  // namespace

std::vector<Loudspeaker> speakersOf(const pa_channel_map& map)
{
    std::vector<Loudspeaker> speakers;
    for (unsigned c = 0; c < map.channels && c < PA_CHANNELS_MAX; ++c) {
        const pa_channel_position_t position = map.map[c];
        const auto known = std::find_if(std::begin(positions), std::end(positions),
                                        [&](const auto& entry) { return entry.first == position; });
        if (known != std::end(positions))
            speakers.push_back(known->second);
        else if (position == PA_CHANNEL_POSITION_MONO)
            speakers.push_back(S::frontCentre);
        else
            speakers.push_back(S::unknown);
    }
    return speakers;
}

std::optional<pa_channel_map> channelMapOf(const std::vector<Loudspeaker>& speakers)
{
    if (speakers.empty() || speakers.size() > PA_CHANNELS_MAX)
        return std::nullopt;
    pa_channel_map map;
    pa_channel_map_init(&map);
    map.channels = static_cast<uint8_t>(speakers.size());
    if (speakers.size() == 1 && speakers[0] == S::frontCentre) {
        map.map[0] = PA_CHANNEL_POSITION_MONO;
        return map;
    }
    int auxiliary = 0;
    for (size_t c = 0; c < speakers.size(); ++c) {
        const auto known = std::find_if(std::begin(positions), std::end(positions),
                                        [&](const auto& entry) { return entry.second == speakers[c]; });
        if (known != std::end(positions))
            map.map[c] = known->first;
        else if (speakers[c] == S::unknown && auxiliary < 32)
            map.map[c] = static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + auxiliary++);
        else
            return std::nullopt;
    }
    if (!pa_channel_map_valid(&map))
        return std::nullopt;
    return map;
}

}  // namespace platform
