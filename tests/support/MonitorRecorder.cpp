#include "support/MonitorRecorder.h"

#include <pulse/simple.h>

#include <vector>

MonitorRecorder::MonitorRecorder(const std::string& server, const std::string& source, uint32_t fragmentFrames)
    : thread(&MonitorRecorder::record, this, server, source, fragmentFrames)
{
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

void MonitorRecorder::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void MonitorRecorder::record(std::string server, std::string source, uint32_t frames)
{
    constexpr uint32_t rate = 48000;
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, rate, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = frames * 2 * sizeof(float);
    int error = 0;
    pa_simple* stream = pa_simple_new(server.c_str(), "Sonvale tests", PA_STREAM_RECORD, source.c_str(), "reference",
                                      &sampleFormat, nullptr, &attributes, &error);
    if (!stream) {
        failed_ = true;
        return;
    }
    std::vector<float> block(2 * frames);
    while (!stopping) {
        if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) {
            failed_ = true;
            break;
        }
        engine->process(block.data(), block.data() + 1, 2, frames);
    }
    pa_simple_free(stream);
}
