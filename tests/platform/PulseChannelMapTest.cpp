#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ChannelLayout.h"
#include "platform/audio/PulseChannelMap.h"

// The server's channel maps as the meter's layouts, and back.
using namespace platform;

TEST(PulseChannelMap, TheServersMapsAreTheLayoutsTheyNameAndComeBackAsTheyWere)
{
    struct Case {
        const char* map;     // as the server writes it
        const char* layout;  // what the meter measures
    };
    const Case cases[] = {
        {"mono", "mono"},
        {"front-left,front-right", "stereo"},
        {"front-left,front-right,front-center,lfe,rear-left,rear-right", "5.1"},
        {"front-left,front-right,front-center,lfe,side-left,side-right", "5.1(side)"},
        {"front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right", "7.1"},
        {"front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right,top-front-left,"
         "top-front-right,top-rear-left,top-rear-right",
         "7.1.4"},
        {"aux0,aux1,aux2", "UNK+UNK+UNK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        pa_channel_map map;
        ASSERT_TRUE(pa_channel_map_parse(&map, c.map));
        const std::vector<Loudspeaker> speakers = speakersOf(map);
        EXPECT_EQ(ChannelLayout(speakers, true).name(), c.layout);
        const std::optional<pa_channel_map> back = channelMapOf(speakers);
        ASSERT_TRUE(back);
        EXPECT_TRUE(pa_channel_map_equal(&*back, &map));
    }
    EXPECT_FALSE(channelMapOf({})) << "no channels";
    EXPECT_FALSE(channelMapOf({Loudspeaker::frontLeft, Loudspeaker::wideLeft})) << "a place the server has no name for";
    EXPECT_FALSE(channelMapOf(std::vector<Loudspeaker>(33, Loudspeaker::unknown))) << "more than a stream carries";
}
