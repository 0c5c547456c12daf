/*
 * Finds entries of a server snapshot by scanning its vectors, first match winning, and opens the
 * session's server at libpulse's default address.
 */
#include "platform/audio/SoundServer.h"

#include <algorithm>

namespace platform {

// Null when nothing matches. The result points into this model's vector, so hold the copy
// `SoundServer::model()` returned in a variable while using it.
const Sink* ServerModel::sink(const std::string& name) const
{
    const auto it = std::find_if(sinks.begin(), sinks.end(), [&](const Sink& s) { return s.name == name; });
    return it == sinks.end() ? nullptr : &*it;
}

const Sink* ServerModel::sink(uint32_t index) const
{
    const auto it = std::find_if(sinks.begin(), sinks.end(), [&](const Sink& s) { return s.index == index; });
    return it == sinks.end() ? nullptr : &*it;
}

const Source* ServerModel::source(const std::string& name) const
{
    const auto it = std::find_if(sources.begin(), sources.end(), [&](const Source& s) { return s.name == name; });
    return it == sources.end() ? nullptr : &*it;
}

std::shared_ptr<SoundServer> connectToSessionServer()
{
    return connectToPulseServer();  // PulseAudio, and PipeWire through its pulse server
}

}  // namespace platform
