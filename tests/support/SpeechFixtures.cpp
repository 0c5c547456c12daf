#include "support/SpeechFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>

#include "engine/MultichannelMeter.h"

namespace speech {

namespace {

std::vector<float> samplesFrom(const std::string& command)
{
    std::vector<float> samples;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return samples;
    float buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
        samples.insert(samples.end(), buffer, buffer + n);
    pclose(pipe);
    return samples;
}

// A sentence as espeak-ng speaks it, resampled by ffmpeg; its leading and trailing silence cut.
std::vector<float> spoken(const std::string& sentence, double sampleRate)
{
    const std::string command = "espeak-ng -v en-us -s 160 --stdout \"" + sentence +
                                "\" 2>/dev/null | ffmpeg -loglevel error -i - -af "
                                "silenceremove=start_periods=1:start_threshold=-60dB,areverse,"
                                "silenceremove=start_periods=1:start_threshold=-60dB,areverse -ac 1 -ar " +
                                std::to_string(static_cast<int>(sampleRate)) + " -f f32le - 2>/dev/null";
    return samplesFrom(command);
}

// A whole file decoded by ffmpeg, mono at `sampleRate`; at most `seconds` of it when given.
std::vector<float> decodedWhole(const std::string& path, double sampleRate, double seconds = 0.0)
{
    const std::string limit = seconds > 0.0 ? " -t " + std::to_string(seconds) : "";
    return samplesFrom("ffmpeg -loglevel error -i '" + path + "'" + limit + " -ac 1 -ar " +
                       std::to_string(static_cast<int>(sampleRate)) + " -f f32le - 2>/dev/null");
}

// Each line followed by a pause: the programme, and the lines' own time as its speech.
Spoken betweenPauses(const std::vector<std::vector<float>>& lines, double pauseSeconds, double sampleRate)
{
    Spoken result;
    const auto pause = static_cast<size_t>(pauseSeconds * sampleRate);
    for (const std::vector<float>& line : lines) {
        result.samples.insert(result.samples.end(), line.begin(), line.end());
        result.samples.insert(result.samples.end(), pause, 0.0f);
        result.speechSeconds += static_cast<double>(line.size()) / sampleRate;
    }
    return result;
}

}  // namespace

Spoken dialogue(const std::vector<std::string>& sentences, double pauseSeconds, double sampleRate)
{
    std::vector<std::vector<float>> lines;
    for (const std::string& sentence : sentences) {
        lines.push_back(spoken(sentence, sampleRate));
        if (lines.back().empty())
            return {};
    }
    return betweenPauses(lines, pauseSeconds, sampleRate);
}

Spoken recorded(const std::vector<std::string>& paths, double pauseSeconds, double sampleRate)
{
    std::vector<std::vector<float>> lines;
    for (const std::string& path : paths) {
        lines.push_back(decodedWhole(path, sampleRate));
        if (lines.back().empty())
            return {};
    }
    return lines.empty() ? Spoken{} : betweenPauses(lines, pauseSeconds, sampleRate);
}

std::vector<std::string> recordingsIn(const std::string& directory)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.path().extension() == ".wav")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> someLines()
{
    return {"I told you already, the car was parked outside the station all night.",
            "Then who moved it before the morning train came in?",
            "Nobody in this town gets up that early, except the baker and his brother.",
            "We should talk to them both before the inspector arrives.",
            "Fine, but you are buying the coffee this time, and a large one."};
}

std::vector<float> chordMusic(double seconds, double sampleRate)
{
    // Roots of a progression (C, A minor, F, G) and the melody's steps above each.
    const double roots[] = {130.81, 110.0, 87.31, 98.0};
    const int third[] = {4, 3, 4, 4};
    const int melody[] = {12, 16, 19, 16, 14, 12, 7, 11};
    const auto n = static_cast<size_t>(seconds * sampleRate);
    std::vector<float> out(n);
    auto semis = [](double f, int s) { return f * std::pow(2.0, s / 12.0); };
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const auto chord = static_cast<size_t>(t / 2.0) % 4;
        const double root = roots[chord];
        double v = 0.0;
        for (double f : {root, semis(root, third[chord]), semis(root, 7), semis(root, 12)})
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * std::numbers::pi * f * h * t) / (h * h);
        const double noteT = std::fmod(t, 0.25);
        const double note = semis(root * 2.0, melody[static_cast<size_t>(t / 0.25) % 8]);
        const double pluck = std::exp(-noteT * 8.0);
        for (int h = 1; h <= 6; ++h)
            v += 1.5 * pluck * std::sin(2.0 * std::numbers::pi * note * h * t) / h;
        out[i] = static_cast<float>(v * 0.05);
    }
    return out;
}

std::vector<float> decoded(const std::string& path, double seconds, double sampleRate)
{
    const std::vector<float> once = decodedWhole(path, sampleRate, seconds);
    if (once.empty())
        return once;
    std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = once[i % once.size()];
    return out;
}

std::vector<float> pinkNoise(double seconds, double sampleRate)
{
    // Paul Kellet's economical filter of white noise.
    std::mt19937 random(52);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0;
    std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
    for (float& s : out) {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        s = static_cast<float>((b0 + b1 + b2 + w * 0.1848) * 0.05);
    }
    return out;
}

double loudnessOf(const std::vector<float>& mono, double sampleRate)
{
    MultichannelMeter meter(sampleRate, {1.0});
    meter.process(mono.data(), static_cast<int64_t>(mono.size()));
    meter.finish();
    return meter.measurement().integrated();
}

std::vector<float> bedUnder(const std::vector<float>& reference, const std::vector<float>& bed, double belowLU,
                            double sampleRate)
{
    const double gain = std::pow(10.0, (loudnessOf(reference, sampleRate) - belowLU - loudnessOf(bed, sampleRate)) / 20.0);
    std::vector<float> out(reference.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(bed[i % bed.size()] * gain);
    return out;
}

}  // namespace speech
