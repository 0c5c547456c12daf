#include "analysis/FileAnalysis.h"

#include <cmath>
#include <limits>

#include "analysis/FileList.h"
#include "engine/ChannelLayout.h"
#include "engine/LoudnessMeasurement.h"
#include "engine/MeterEngine.h"
#include "engine/MultichannelMeter.h"
#include "platform/audio/OpenSpeechDetector.h"
#include "Views/NumberFormatting.h"

namespace {

double decibels(double linear)
{
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

FileMeasurement failure(const std::string& path, const std::string& why)
{
    FileMeasurement result;
    result.file = path;
    result.error = why.empty() ? "unreadable" : why;
    return result;
}

// Decoders read what is there of a cut file, often without complaint: a file that decodes
// shorter than the length it states of its own (a header, timestamps) was cut short.
bool endsEarly(double decoded, double stated, bool statedExactly)
{
    return statedExactly && stated > 0 && decoded < stated * 0.99 - 0.1;
}

// "it ends early: 5.7 s decoded of the 20.0 s it states", with the decoder's words if it had any.
std::string earlyEnd(double decoded, double stated, const std::string& why)
{
    return "it ends early: " + fixedDecimals(decoded, 1) + " s decoded of the " + fixedDecimals(stated, 1) +
           " s it states" + (why.empty() ? "" : " (" + why + ")");
}

// "1.0 s of its audio was skipped as damaged and is left out"
std::string skippedWarning(double seconds)
{
    return fixedDecimals(seconds, 1) + " s of its audio was skipped as damaged and is left out";
}

// "12 samples were not numbers and were left out"
std::string leftOutWarning(int64_t samples)
{
    return samples == 1 ? "1 sample was not a number and was left out"
                        : std::to_string(samples) + " samples were not numbers and were left out";
}

}  // namespace

FileMeasurement analyzeFile(const std::string& path, const std::function<void(FileProgress)>& progress,
                            const std::atomic<bool>* cancelled, const FileAnalysisOptions& options)
{
    std::string error;
    bool notAudio = false;
    const std::unique_ptr<platform::AudioFileReader> reader =
        platform::AudioFileReader::open(path, error, &notAudio, options.stream);
    if (!reader) {
        // A name that says audio on a file no decoder can open is more likely damaged.
        const bool namedAsAudio = hasMediaExtension(QByteArray::fromStdString(path));
        FileMeasurement result =
            failure(path, notAudio && namedAsAudio && error == "not an audio file"
                              ? "it cannot be opened as audio: damaged, or not what its name says"
                              : error);
        result.notAudio = notAudio;
        return result;
    }
    const double rate = reader->sampleRate();
    if (!(rate >= MeterEngine::minSampleRate && rate <= MeterEngine::maxSampleRate))
        return failure(path, "its sample rate is outside 8000..768000 Hz");
    const auto channels = static_cast<int64_t>(reader->speakers().size());
    const ChannelLayout layout = reader->layoutStated() ? ChannelLayout(reader->speakers(), true)
                                                        : ChannelLayout::usual(reader->speakers().size());

    auto meter = std::make_unique<MultichannelMeter>(rate, layout.weights(options.dualMono));
    if (options.dialogue)
        meter->measureDialogue(std::make_unique<DialogueMeasurement>(rate, DialogueMeasurement::speechMix(layout),
                                                                     platform::OpenSpeechDetector::make()));
    std::vector<float> frames;
    const double stated = reader->statedDuration();
    auto decoded = [&] { return static_cast<double>(meter->framesProcessed()) / rate; };
    // What the stream skipped as damaged counts for its length: it did not end there.
    auto reached = [&] { return decoded() + reader->skippedSeconds(); };
    int64_t sinceProgress = 0;
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return failure(path, "cancelled");
        const int64_t n = reader->read(frames, error);
        if (n < 0)
            return failure(path, endsEarly(reached(), stated, reader->durationIsExact())
                                     ? earlyEnd(decoded(), stated, error)
                                     : "it cannot be decoded past " + fixedDecimals(decoded(), 1) + " s: " + error);
        if (n == 0)
            break;
        meter->process(frames.data(), std::min<int64_t>(n, static_cast<int64_t>(frames.size()) / channels));
        sinceProgress += n;
        if (progress && sinceProgress >= static_cast<int64_t>(rate) * 5) {  // every five seconds of audio
            sinceProgress = 0;
            progress({decoded(), stated > 0 ? std::min(1.0, decoded() / stated) : 0.0});
        }
    }
    meter->finish();

    if (endsEarly(reached(), stated, reader->durationIsExact()))
        return failure(path, earlyEnd(decoded(), stated, {}));

    const LoudnessMeasurement& m = meter->measurement();
    FileMeasurement result;
    result.file = path;
    result.integrated = m.integrated();
    result.range = m.hasRange() ? m.range() : std::numeric_limits<double>::quiet_NaN();
    result.truePeak = m.truePeakMax();
    result.samplePeak = decibels(meter->samplePeak());
    result.maxMomentary = m.maxima().momentary;
    result.maxShortTerm = m.maxima().shortTerm;
    result.duration = decoded();
    result.sampleRate = rate;
    result.channels = static_cast<int>(channels);
    result.stream = reader->stream();
    result.layout = layout.name();
    result.layoutStated = layout.stated();
    result.dualMono = options.dualMono && layout.mono();
    if (const DialogueMeasurement* dialogue = meter->dialogue()) {
        result.dialogueMeasured = true;
        result.dialogue = dialogue->dialogue();
        result.dialoguePercent = dialogue->speechPercent();
    }
    if (!layout.stated())
        result.warnings.push_back("it states no channel layout: measured as " + layout.name());
    if (meter->samplesLeftOut() > 0)
        result.warnings.push_back(leftOutWarning(meter->samplesLeftOut()));
    if (options.stream == platform::AudioFileReader::mainStream && reader->streamCount() > 1)
        result.warnings.push_back("it has " + std::to_string(reader->streamCount()) +
                                  " audio streams: measured stream " + std::to_string(reader->stream()));
    if (reader->skippedSeconds() >= 0.05)
        result.warnings.push_back(skippedWarning(reader->skippedSeconds()));
    for (std::string& said : reader->decoderWarnings())
        result.warnings.push_back(std::move(said));
    result.history.resize(static_cast<size_t>(m.history().size()));
    m.history().read(0, m.history().size(), result.history.data());
    // The measurement stays, owned with the meter that made it.
    const std::shared_ptr<MultichannelMeter> owner(std::move(meter));
    result.measurement = std::shared_ptr<const LoudnessMeasurement>(owner, &owner->measurement());
    return result;
}

double integratedOfAll(const std::vector<FileMeasurement>& files)
{
    std::vector<const LoudnessMeasurement*> measurements;
    for (const FileMeasurement& f : files)
        if (f.measured() && f.measurement)
            measurements.push_back(f.measurement.get());
    return LoudnessMeasurement::integratedOf(measurements);
}
