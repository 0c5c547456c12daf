// Measures MeterEngine::process against libebur128 on the same 48 kHz noise, in stereo and in
// 5.1, both read hop by hop, and the cost of a hop end after one minute and after eight hours
// of programme since the last reset.
//
//   build/bench/engine_bench                          everything (the 8-hour case takes minutes to prepare)
//   build/bench/engine_bench --benchmark_filter=Hop/1  one case

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/MeterEngine.h"

namespace {

constexpr double rate = 48000.0;
constexpr int64_t hop = 4800;
constexpr int64_t programmeSeconds = 10;
constexpr int64_t programmeFrames = programmeSeconds * static_cast<int64_t>(rate);

// Interleaved noise of `channels` channels whose level changes every 0.7 s, so the gates have
// work to do.
std::vector<float> noiseProgramme(int64_t channels)
{
    std::mt19937 random(1770);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_real_distribution<double> level(-40.0, -3.0);
    std::vector<float> out(static_cast<size_t>(channels * programmeFrames));
    float gain = 1.0f;
    for (int64_t i = 0; i < programmeFrames; ++i) {
        if (i % 33600 == 0)
            gain = static_cast<float>(std::pow(10.0, level(random) / 20.0));
        for (int64_t c = 0; c < channels; ++c)
            out[static_cast<size_t>(channels * i + c)] = sample(random) * gain;
    }
    return out;
}

const std::vector<float>& programme()
{
    static const std::vector<float> frames = noiseProgramme(2);
    return frames;
}

const std::vector<float>& surroundProgramme()
{
    static const std::vector<float> frames = noiseProgramme(6);
    return frames;
}

const ChannelLayout fivePointOne({Loudspeaker::frontLeft, Loudspeaker::frontRight, Loudspeaker::frontCentre,
                                  Loudspeaker::lowFrequency, Loudspeaker::backLeft, Loudspeaker::backRight},
                                 true);

// Ten seconds of programme per iteration, a snapshot after every hop.
void MeterEngineProcess(benchmark::State& state)
{
    const std::vector<float>& frames = programme();
    MeterEngine meter;
    for (auto _ : state) {
        state.PauseTiming();
        meter.reset();
        state.ResumeTiming();
        for (int64_t at = 0; at < programmeFrames; at += hop) {
            meter.process(frames.data() + 2 * at, frames.data() + 2 * at + 1, 2, hop);
            benchmark::DoNotOptimize(meter.snapshot());
        }
    }
    state.SetItemsProcessed(state.iterations() * programmeFrames);
}

// The same in 5.1, each channel with its weight.
void MeterEngineSurround(benchmark::State& state)
{
    const std::vector<float>& frames = surroundProgramme();
    MeterEngine meter;
    for (auto _ : state) {
        state.PauseTiming();
        meter.reset();
        state.ResumeTiming();
        for (int64_t at = 0; at < programmeFrames; at += hop) {
            meter.process(frames.data() + 6 * at, fivePointOne, hop);
            benchmark::DoNotOptimize(meter.snapshot());
        }
    }
    state.SetItemsProcessed(state.iterations() * programmeFrames);
}

// The same with libebur128: momentary, short-term, integrated, range, sample and true peak.
// Every reading the engine publishes at a hop end is read at each hop; the range only at
// every tenth, the rate at which the engine recomputes it.
void libebur128Runs(benchmark::State& state, const std::vector<float>& frames, const std::vector<int>& channels)
{
    const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                     EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
    const auto count = static_cast<unsigned>(channels.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
            ebur128_init(count, static_cast<unsigned long>(rate), mode), [](ebur128_state* s) { ebur128_destroy(&s); });
        for (unsigned c = 0; c < count; ++c)
            ebur128_set_channel(meter.get(), c, channels[c]);
        state.ResumeTiming();
        double m, s, i, lra, peak;
        for (int64_t at = 0, n = 1; at < programmeFrames; at += hop, ++n) {
            ebur128_add_frames_float(meter.get(), frames.data() + count * at, hop);
            ebur128_loudness_momentary(meter.get(), &m);
            ebur128_loudness_shortterm(meter.get(), &s);
            ebur128_loudness_global(meter.get(), &i);
            if (n % 10 == 0)
                ebur128_loudness_range(meter.get(), &lra);
            for (unsigned channel = 0; channel < count; ++channel) {
                ebur128_sample_peak(meter.get(), channel, &peak);
                ebur128_true_peak(meter.get(), channel, &peak);
            }
            benchmark::DoNotOptimize(m + s + i + lra + peak);
        }
        state.PauseTiming();
        meter.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * programmeFrames);
}

void Libebur128(benchmark::State& state)
{
    libebur128Runs(state, programme(), {EBUR128_LEFT, EBUR128_RIGHT});
}

void Libebur128Surround(benchmark::State& state)
{
    libebur128Runs(state, surroundProgramme(),
                   {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND,
                    EBUR128_RIGHT_SURROUND});
}

// The cost of one hop end (the frame that completes a hop) after `minutes` of programme
// since the last reset. Iterations walk through ten hops in turn, so one in ten includes
// the range computation.
void HopEnd(benchmark::State& state)
{
    const auto minutes = state.range(0);
    static std::map<int64_t, std::unique_ptr<MeterEngine>> prepared;
    std::unique_ptr<MeterEngine>& meter = prepared[minutes];
    const std::vector<float>& frames = programme();
    if (!meter) {
        meter = std::make_unique<MeterEngine>();
        for (int64_t pass = 0; pass < minutes * 60 / programmeSeconds; ++pass) {
            meter->reserveStorage();
            meter->process(frames.data(), frames.data() + 1, 2, programmeFrames);
        }
    }
    int64_t at = 0;
    for (auto _ : state) {
        meter->reserveStorage();  // as the meter's main thread stocks it, four times a second
        meter->process(frames.data() + 2 * at, frames.data() + 2 * at + 1, 2, hop - 1);
        const float* last = frames.data() + 2 * (at + hop - 1);
        const auto start = std::chrono::steady_clock::now();
        meter->process(last, last + 1, 2, 1);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        at = (at + hop) % programmeFrames;
    }
}

BENCHMARK(MeterEngineProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(Libebur128)->Unit(benchmark::kMillisecond);
BENCHMARK(MeterEngineSurround)->Unit(benchmark::kMillisecond);
BENCHMARK(Libebur128Surround)->Unit(benchmark::kMillisecond);
BENCHMARK(HopEnd)->Arg(1)->Arg(8 * 60)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Prints the console report and keeps each benchmark's time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs, const char* what) {
        const auto engine = reporter.times.find(ours);
        const auto reference = reporter.times.find(theirs);
        if (engine != reporter.times.end() && reference != reporter.times.end())
            std::printf("\nMeterEngine is %.2fx as fast as libebur128 in %s (%.3f ms against %.3f ms for %lld s of "
                        "audio)\n",
                        reference->second / engine->second, what, engine->second, reference->second,
                        static_cast<long long>(programmeSeconds));
    };
    ratio("MeterEngineProcess", "Libebur128", "stereo");
    ratio("MeterEngineSurround", "Libebur128Surround", "5.1");
    // Keyed "HopEnd/<minutes>/...": the one-minute and eight-hour cases.
    auto hopEnd = [&](const std::string& minutes) {
        for (const auto& [name, time] : reporter.times)
            if (name.rfind("HopEnd/" + minutes + "/", 0) == 0)
                return time;
        return 0.0;
    };
    const double minute = hopEnd("1"), hours = hopEnd("480");
    if (minute > 0.0 && hours > 0.0)
        std::printf("A hop end after 8 hours costs %.2fx what it costs after 1 minute (%.3f us against %.3f us)\n",
                    hours / minute, hours, minute);
    benchmark::Shutdown();
    return 0;
}
