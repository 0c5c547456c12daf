#include "engine/MeterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/DenormalGuard.h"
#include "engine/Loudness.h"

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr float largestFloat = std::numeric_limits<float>::max();

constexpr int64_t momentaryHops = 4;

// Storage kept ready for the measurement: one hour of programme.
constexpr int64_t reservedHops = 36000;

// The most waveform columns or history points a reader copies per hold of the lock.
constexpr int64_t copyPart = 256;

// Raises `peak` to `value` unless a reader took it meanwhile and it is lower already.
void raise(std::atomic<float>& peak, float value)
{
    float now = peak.load(std::memory_order_relaxed);
    while (value > now && !peak.compare_exchange_weak(now, value, std::memory_order_relaxed)) {
    }
}

// Rounds to the nearest integer with halves away from zero, at least 1.
int64_t framesPer(double fs, double divisor)
{
    return std::max<int64_t>(1, static_cast<int64_t>(std::round(fs / divisor)));
}

// The waveform's loop is built twice, for AVX2 and for the baseline, and the loader picks
// the one the processor runs: the same operations in the same order, on wider vectors.
// ThreadSanitizer cannot start before the loader's choice runs, so its build has one loop.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define COLUMN_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define COLUMN_LOOP_CLONES
#endif

// Sound is any sample that is a number other than zero.
inline bool isSound(float v)
{
    return std::isfinite(v) && v != 0.0f;
}

// One bad sample must not poison the filters, the readings or the waveform.
inline float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

const ChannelLayout& stereoLayout()
{
    static const ChannelLayout stereo = ChannelLayout::usual(2);
    return stereo;
}

const ChannelLayout& monoLayout()
{
    static const ChannelLayout mono = ChannelLayout::usual(1);
    return mono;
}

// Digital silence to feed as frames of any layout.
constexpr std::array<float, 1024> zeros{};

}  // namespace

MeterEngine::Frames MeterEngine::Frames::after(int64_t frames) const
{
    Frames later = *this;
    for (const float*& channel : later.at)
        if (channel)
            channel += frames * stride;
    return later;
}

MeterEngine::MeterEngine()
    : published(Readings{{minusInfinity, minusInfinity, minusInfinity, 0.0, minusInfinity, 48000.0},
                         {minusInfinity, minusInfinity}, 0.0, 0, 0, false, false, {}, {}}),
      hopFrames(48000.0),
      channels(48000.0, maxChannels),
      mix(static_cast<size_t>(std::ceil(maxSampleRate / 200.0)), 0.0f),
      join{HopAssembler(48000.0), channels.makeHeld()},
      snap{minusInfinity, minusInfinity, minusInfinity, 0.0, minusInfinity, 0.0},
      columns(columnRingSize + columnSlack, WaveColumn{}),
      cMin(largestFloat),
      cMax(-largestFloat)
{
    reserveStorage();
    std::lock_guard guard(lock);
    configureLocked(48000.0);
    meterLayoutLocked(stereoLayout());
    publishLocked();
}

void MeterEngine::reserveStorage()
{
    LoudnessMeasurement::Wanted wanted;
    {
        std::lock_guard guard(lock);
        wanted = measurement.wanted(reservedHops);
    }
    if (wanted.any()) {
        LoudnessMeasurement::Stock stock = LoudnessMeasurement::make(wanted);
        std::lock_guard guard(lock);
        measurement.adopt(stock);
    }
    int64_t speechWanted = 0;
    {
        std::lock_guard guard(lock);
        speechWanted = speech ? speech->wanted(reservedHops) : 0;
    }
    if (speechWanted == 0)
        return;
    OrderedBlocks::Stock speechStock = ChunkPool<OrderedBlocks::Chunk>::make(speechWanted);
    std::lock_guard guard(lock);
    if (speech)  // the blocks fit any dialogue measurement: one made meanwhile takes them
        speech->adopt(speechStock);
}

void MeterEngine::measureDialogue(std::unique_ptr<SpeechDetector> detector)
{
    std::unique_ptr<DialogueMeasurement> made;
    if (detector) {
        // Made for as many channels as the engine meters, so that no layout ever makes it
        // allocate; configured for the engine's rate and layout under the lock.
        made = std::make_unique<DialogueMeasurement>(48000.0, std::vector<double>(maxChannels, 0.0),
                                                     std::move(detector));
        OrderedBlocks::Stock stock = ChunkPool<OrderedBlocks::Chunk>::make(made->wanted(reservedHops));
        made->adopt(stock);
    }
    for (;;) {
        // The mix is made for the layout metered, as a ChannelLayout, made outside the lock.
        const ChannelLayout now = layout();
        std::lock_guard guard(lock);
        if (made) {
            if (now.size() != speakers.count ||
                !std::equal(now.channels().begin(), now.channels().end(), speakers.at.begin()))
                continue;  // the layout changed meanwhile
            made->configure(sampleRate);
            made->remix(now, speakers.count);
        }
        std::swap(made, speech);
        dialogueNow = dialogueReadingLocked();
        publishLocked();
        break;
    }
    // The one replaced goes here, without the lock.
}

DialogueReading MeterEngine::dialogue()
{
    return published.load().dialogue;
}

DialogueReading MeterEngine::dialogueReadingLocked() const
{
    if (!speech)
        return {};
    return {true, speech->dialogue(), speech->speechPercent()};
}

bool MeterEngine::configure(double fs)
{
    if (!std::isfinite(fs) || fs < minSampleRate || fs > maxSampleRate)
        return false;
    std::lock_guard guard(lock);
    configureLocked(fs);
    publishLocked();
    return true;
}

void MeterEngine::configureLocked(double fs)
{
    sampleRate = fs;
    hopFrames = HopAssembler(fs);
    colSize = framesPer(fs, 200.0);
    channels.configure(fs);
    if (speech)
        speech->configure(fs);
    // One-pole low-passes at 200 Hz and 2500 Hz (the constants are 2π × those).
    aLow = 1.0 - std::exp(-1256.6370614359173 / fs);
    aHigh = 1.0 - std::exp(-15707.963267948966 / fs);
    lp1 = 0.0;
    lp2 = 0.0;
    resetLocked();
    // The ring keeps its old columns, hidden until new ones overwrite them.
    colWrite = 0;
    colTotal = 0;
    configurations += 1;
    snap.sampleRate = fs;
}

void MeterEngine::reset()
{
    std::lock_guard guard(lock);
    resetLocked();
    publishLocked();
}

void MeterEngine::noteDiscontinuity()
{
    std::lock_guard guard(lock);
    channels.restartTruePeaks();
    dropouts_.fetch_add(1, std::memory_order_relaxed);
}

void MeterEngine::resetLocked()
{
    dropouts_.store(0, std::memory_order_relaxed);
    hopTotal = 0;
    hopFrames.restart();
    channels.clearEnergies();
    blockTP = 0.0;  // a peak before the reset is not the new measurement's
    hops.fill(0.0);
    // A measurement that begins stopped begins with nothing.
    join.hopFrames = hopFrames;
    channels.hold(join.held);
    measurement.reset();  // keeps the storage
    measurementNumber += 1;
    if (speech)
        speech->reset();
    dialogueNow = dialogueReadingLocked();
    snap.momentary = minusInfinity;
    snap.shortTerm = minusInfinity;
    snap.integrated = minusInfinity;
    snap.lra = 0.0;
    snap.rangeKnown = false;
    snap.rangeLow = snap.rangeHigh = minusInfinity;
    snap.truePeakMax = minusInfinity;
}

// Every change of what the readers see ends here, under the lock: one writer at a time.
void MeterEngine::publishLocked()
{
    published.store({snap, measurement.maxima(),
                     static_cast<double>(measurement.hops() * hopFrames.hopSize()) / sampleRate, measurementNumber,
                     static_cast<int64_t>(measurement.history().size()), isPaused, isDualMono, speakers,
                     dialogueNow});
}

// A channel whose loudspeaker stays where it was goes on; one that is new at its place starts at
// rest, in the measurement's join too, and shows no peak of what stood there before.
void MeterEngine::meterLayoutLocked(const ChannelLayout& layout)
{
    const size_t count = std::min(layout.size(), maxChannels);
    const std::vector<Loudspeaker>& now = layout.channels();
    if (count == speakers.count && std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(count),
                                              speakers.at.begin()))
        return;
    for (size_t c = 0; c < count; ++c) {
        if (c < speakers.count && speakers.at[c] == now[c])
            continue;
        channels.rest(c);
        channels.rest(join.held, c);
        peaks[c].store(0.0f, std::memory_order_relaxed);
        speakers.at[c] = now[c];
    }
    speakers.count = count;
    speakersMono = layout.mono();
    // The waveform is the mean of the channels that count for loudness (all of them, where none
    // does): for stereo the mean of the two, for mono the one channel.
    mixedCount = 0;
    for (size_t c = 0; c < count; ++c)
        if (layout.weight(c) > 0.0)
            mixed[mixedCount++] = c;
    if (mixedCount == 0)
        for (size_t c = 0; c < count; ++c)
            mixed[mixedCount++] = c;
    std::array<double, maxChannels> weights{};
    for (size_t c = 0; c < count; ++c)
        weights[c] = layout.weight(c, isDualMono);
    channels.use(weights.data(), count);
    if (speech)
        speech->remix(layout, count);
    publishLocked();
}

LoudnessSnapshot MeterEngine::snapshot()
{
    return published.load().snapshot;
}

LoudnessMaxima MeterEngine::maxima()
{
    return published.load().maxima;
}

void MeterEngine::setPaused(bool pause)
{
    std::lock_guard guard(lock);
    const bool was = measuring();
    isPaused = pause;
    measuringChanged(was);
    publishLocked();
}

void MeterEngine::fillGap(int64_t frames)
{
    std::lock_guard guard(lock);
    const bool was = measuring();
    inGap = true;
    measuringChanged(was);
    Frames silent;
    silent.at.fill(zeros.data());
    for (int64_t fed = 0; fed < frames;) {
        const int64_t run = std::min<int64_t>(frames - fed, zeros.size());
        meterFrames(silent, run);
        fed += run;
    }
    publishLocked();
}

// When the measurement stops taking frames, what it had of the hop in progress is put aside,
// the true peak of those frames counted; the frames that follow are metered live only. When
// it starts again, the hop is taken up where it stood, with the filters as they were: the
// programme on either side is measured as one. The true-peak interpolation starts afresh, so
// the join itself is never taken for a peak.
void MeterEngine::measuringChanged(bool wasMeasuring)
{
    const bool now = measuring();
    if (now == wasMeasuring)
        return;
    if (!now) {
        if (blockTP > 0.0) {
            measurement.addTruePeak(20.0 * std::log10(blockTP));
            snap.truePeakMax = measurement.truePeakMax();
        }
        join.hopFrames = hopFrames;
        channels.hold(join.held);
    } else {
        hopFrames = join.hopFrames;
        channels.takeUp(join.held);
        channels.restartTruePeaks();
    }
    raise(recentTruePeak, static_cast<float>(blockTP));
    blockTP = 0.0;
}

bool MeterEngine::paused() const
{
    return published.load().paused;
}

int64_t MeterEngine::historySize(int64_t* number)
{
    const Readings now = published.load();
    if (number)
        *number = now.measurement;
    return now.historySize;
}

// In parts, each under the lock; read again from the start when a reset came in between.
int64_t MeterEngine::readHistory(int64_t from, std::vector<HistoryPoint>& buffer, int64_t* number)
{
    const auto wanted = static_cast<int64_t>(buffer.size());
    for (;;) {
        int64_t n = 0;
        int64_t measured = -1;
        bool whole = true;
        do {
            std::lock_guard guard(lock);
            if (measured < 0)
                measured = measurementNumber;
            if (measurementNumber != measured) {
                whole = false;
                break;
            }
            const int64_t part = std::min(copyPart, wanted - n);
            const int64_t got = measurement.history().read(from + n, part, buffer.data() + n);
            n += got;
            if (got < part)
                break;  // the end of the history
        } while (n < wanted);
        if (whole) {
            if (number)
                *number = measured;
            return n;
        }
    }
}

double MeterEngine::measuredSeconds()
{
    return published.load().measuredSeconds;
}

MeterEngine::ChannelPeaks MeterEngine::takeChannelPeaks()
{
    ChannelPeaks taken;
    taken.count = published.load().speakers.count;
    for (size_t c = 0; c < taken.count; ++c)
        taken.levels[c] = peaks[c].exchange(0.0f, std::memory_order_relaxed);
    return taken;
}

std::pair<float, float> MeterEngine::takePeaks()
{
    const ChannelPeaks taken = takeChannelPeaks();
    return {taken.levels[0], taken.count == 1 ? taken.levels[0] : taken.levels[1]};
}

void MeterEngine::setLayout(const ChannelLayout& layout)
{
    if (layout.size() == 0)
        return;
    std::lock_guard guard(lock);
    meterLayoutLocked(layout);
}

ChannelLayout MeterEngine::layout() const
{
    const Speakers now = published.load().speakers;
    return ChannelLayout(std::vector<Loudspeaker>(now.at.begin(), now.at.begin() + static_cast<std::ptrdiff_t>(now.count)),
                         true);
}

double MeterEngine::takeTruePeak()
{
    const float peak = recentTruePeak.exchange(0.0f, std::memory_order_relaxed);
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -std::numeric_limits<double>::infinity();
}

// The newest columns, in parts, each under the lock: column k lies at k % the ring's size, and
// the slack keeps the ones to copy in place while the audio thread adds more, unless it added
// more than the slack meanwhile or the engine was configured again (then copied again).
int64_t MeterEngine::readColumns(int64_t count, std::vector<WaveColumn>& buffer, int64_t* finished)
{
    const auto ringSize = static_cast<int64_t>(columns.size());
    for (;;) {
        int64_t total = 0;
        int64_t configuration = 0;
        {
            std::lock_guard guard(lock);
            total = colTotal;
            configuration = configurations;
        }
        if (finished)
            *finished = total;
        const int64_t n = std::max<int64_t>(0, std::min({total, count, columnRingSize}));
        // A new buffer holds `count` columns, but never more than the ring: a larger one could
        // only ever hold stale entries, and a huge count would fail to allocate.
        if (static_cast<int64_t>(buffer.size()) < n)
            buffer.assign(static_cast<size_t>(std::min(count, columnRingSize)), WaveColumn{});
        bool intact = true;
        for (int64_t i = 0; i < n && intact; i += copyPart) {
            std::lock_guard guard(lock);
            intact = configurations == configuration && colTotal - total <= columnSlack;
            for (int64_t j = i; intact && j < std::min(n, i + copyPart); ++j)
                buffer[static_cast<size_t>(j)] = columns[static_cast<size_t>((total - n + j) % ringSize)];
        }
        if (intact)
            return n;
    }
}

void MeterEngine::process(const float* left, const float* right, int64_t stride, int64_t frames)
{
    std::lock_guard guard(lock);
    meterLayoutLocked(stereoLayout());
    Frames pair;
    pair.at[0] = left;
    pair.at[1] = right;
    pair.stride = stride;
    feed(pair, frames);
}

void MeterEngine::processMono(const float* samples, int64_t stride, int64_t frames)
{
    std::lock_guard guard(lock);
    meterLayoutLocked(monoLayout());
    Frames one;
    one.at[0] = samples;
    one.stride = stride;
    feed(one, frames);
}

void MeterEngine::process(const float* interleaved, const ChannelLayout& layout, int64_t frames)
{
    if (layout.size() == 0)
        return;
    std::lock_guard guard(lock);
    meterLayoutLocked(layout);
    Frames all;
    for (size_t c = 0; c < speakers.count; ++c)
        all.at[c] = interleaved + c;
    all.stride = static_cast<int64_t>(layout.size());
    feed(all, frames);
}

void MeterEngine::processSilence(int64_t frames)
{
    std::lock_guard guard(lock);
    Frames silent;
    silent.at.fill(zeros.data());
    for (int64_t fed = 0; fed < frames;) {
        const int64_t run = std::min<int64_t>(frames - fed, zeros.size());
        feed(silent, run);
        fed += run;
    }
}

void MeterEngine::setDualMono(bool dual)
{
    std::lock_guard guard(lock);
    isDualMono = dual;
    if (speakersMono) {
        const double weight = dual ? 2.0 : 1.0;
        channels.use(&weight, 1);
    }
    publishLocked();
}

bool MeterEngine::dualMono() const
{
    return published.load().dualMono;
}

void MeterEngine::feed(const Frames& frames, int64_t count)
{
    if (count <= 0)
        return;
    Frames rest = frames;
    // After a gap, the programme goes on from its first sound: the silence before it (a new
    // output idling, a server catching up after a stall) is still the gap's.
    if (inGap) {
        int64_t silent = 0;
        const auto sounds = [&](int64_t i) {
            for (size_t c = 0; c < speakers.count; ++c)
                if (isSound(frames.at[c][i * frames.stride]))
                    return true;
            return false;
        };
        while (silent < count && !sounds(silent))
            ++silent;
        meterFrames(frames, silent);
        if (silent == count) {
            publishLocked();
            return;
        }
        inGap = false;
        measuringChanged(false);
        rest = frames.after(silent);
        count -= silent;
    }
    meterFrames(rest, count);
    if (listening && heard) {
        listening = false;
        if (soundListener)
            soundListener();
    }
    heard = false;
}

// The frame steps of every frame fed, measured or not, under the lock.
void MeterEngine::meterFrames(const Frames& frames, int64_t count)
{
    if (count <= 0)
        return;
    DenormalGuard flushDenormals;
    channels.clearSamplePeaks();
    Frames next = frames;
    int64_t done = 0;
    while (done < count) {
        // Run up to the next slice or column end, whichever comes first, so the inner loops
        // check no boundary. A column left longer than colSize by a configuration to a lower
        // rate ends at its next frame.
        const int64_t toColumnEnd = std::max<int64_t>(1, colSize - cCount);
        const int64_t run = std::min({count - done, hopFrames.framesLeftInSlice(), toColumnEnd});
        processRun(next, run);
        for (size_t c = 0; c < speakers.count; ++c)
            next.at[c] += run * next.stride;
        done += run;
        cCount += run;
        if (cCount >= colSize)
            finishColumn();
        if (hopFrames.take(run))
            finishSlice();
    }
    // Sample peaks, of the raw 32-bit samples (each exactly a double).
    for (size_t c = 0; c < speakers.count; ++c) {
        const auto peak = static_cast<float>(channels.samplePeak(c));
        heard = heard || peak > 0.0f;
        raise(peaks[c], peak);
    }
}

void MeterEngine::setSoundListener(std::function<void()> listener)
{
    std::lock_guard guard(lock);
    soundListener = std::move(listener);
}

void MeterEngine::listenForSound()
{
    std::lock_guard guard(lock);
    listening = true;
}

// A run of frames that crosses no slice or column end: the per-sample work every meter does
// (see ChannelBank), then the waveform's.
void MeterEngine::processRun(const Frames& frames, int64_t count)
{
    // The detector hears what is measured, silence too (it counts in the speech share). A run
    // ends at a slice's end at the latest, so its frames fall in the hop they were heard in.
    if (speech && measuring())
        speech->listen(frames.at.data(), frames.stride, count);
    if (passSilence(frames, count))
        return;
    blockTP = std::max(blockTP, channels.run(frames.at.data(), frames.stride, count, blockTP).truePeak);
    addMixToColumn(frames, count);
}

// The mix of one or two channels goes to the column as it is; of more, it is summed first.
void MeterEngine::addMixToColumn(const Frames& frames, int64_t count)
{
    if (mixedCount <= 2) {
        const float* first = frames.at[mixed[0]];
        addToColumn(first, mixedCount == 2 ? frames.at[mixed[1]] : first, frames.stride, count);
        return;
    }
    const double share = 1.0 / static_cast<double>(mixedCount);
    for (int64_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (size_t m = 0; m < mixedCount; ++m)
            sum += finiteOrZero(frames.at[mixed[m]][i * frames.stride]);
        mix[static_cast<size_t>(i)] = static_cast<float>(sum * share);
    }
    addToColumn(mix.data(), mix.data(), 1, count);
}

// The waveform column: extremes of the mono mix and its three band energies, on local copies
// of the state so the compiler can keep it in registers.
COLUMN_LOOP_CLONES void MeterEngine::addToColumn(const float* left, const float* right, int64_t stride,
                                                 int64_t frames)
{
    float low = cMin, high = cMax;
    double low1 = lp1, low2 = lp2, bandLow = eLow, bandMid = eMid, bandHigh = eHigh;
    const double coefLow = aLow, coefHigh = aHigh;
    for (int64_t i = 0; i < frames; ++i) {
        const double x = finiteOrZero(left[i * stride]);
        const double y = finiteOrZero(right[i * stride]);
        const double m = (x + y) * 0.5;
        const float f = static_cast<float>(m);
        if (low > f)
            low = f;
        if (f > high)
            high = f;
        low1 = (m - low1) * coefLow + low1;
        low2 = (m - low2) * coefHigh + low2;
        bandLow += low1 * low1;
        bandMid += (low2 - low1) * (low2 - low1);
        bandHigh += (m - low2) * (m - low2);
    }
    cMin = low;
    cMax = high;
    lp1 = low1;
    lp2 = low2;
    eLow = bandLow;
    eMid = bandMid;
    eHigh = bandHigh;
}

// Digital silence into filters that have come to rest changes nothing but the waveform column's
// extremes and the counts, so such a run is passed over with the result the frame steps would
// give. At rest: no true-peak history, and filter states below 1e-160. A decay that small (it
// can stop short of zero where flushed denormals leave nothing to subtract) reaches no sum: its
// square is below the smallest double kept, and beside any sample a float can hold it is lost in
// rounding; it is cleared. Only +0.0 counts as silence: a -0.0 would leave its sign in the column.
bool MeterEngine::passSilence(const Frames& frames, int64_t count)
{
    constexpr double rest = 1e-160;
    if (!(std::fabs(lp1) < rest && std::fabs(lp2) < rest) || !channels.atRest(rest))
        return false;
    uint32_t bits = 0;
    for (size_t c = 0; c < speakers.count; ++c)
        for (int64_t i = 0; i < count; ++i) {
            uint32_t sample;
            std::memcpy(&sample, frames.at[c] + i * frames.stride, sizeof sample);
            bits |= sample;
        }
    if (bits != 0)
        return false;
    channels.passSilence(count);
    lp1 = lp2 = 0.0;
    if (cMin > 0.0f)
        cMin = 0.0f;
    if (0.0f > cMax)
        cMax = 0.0f;
    return true;
}

// The slice's energy, each channel's with its weight: a mono source's with 2 where dual mono
// counts it on two loudspeakers.
void MeterEngine::finishSlice()
{
    if (hopFrames.endSlice(channels.takeSliceEnergy()))
        finishHop();
}

void MeterEngine::finishHop()
{
    const LoudnessMeasurement::Hop hop = hopFrames.hop(blockTP);
    hops[static_cast<size_t>(hopTotal % hopRingSize)] = hop.energy;
    hopTotal += 1;
    raise(recentTruePeak, static_cast<float>(blockTP));
    blockTP = 0.0;

    snap.momentary = energyToLUFS(meanOfLast(hops, hopTotal, momentaryHops));
    snap.shortTerm = energyToLUFS(meanOfLast(hops, hopTotal, hopRingSize));
    if (measuring()) {
        measurement.add(hop);
        if (speech) {
            speech->endHop(hop.energy);
            dialogueNow = dialogueReadingLocked();
        }
        snap.integrated = measurement.integrated();
        snap.lra = measurement.range();
        snap.rangeKnown = measurement.hasRange();
        snap.rangeLow = measurement.rangeBounds().low;
        snap.rangeHigh = measurement.rangeBounds().high;
        snap.truePeakMax = measurement.truePeakMax();
    }
    publishLocked();
}

void MeterEngine::finishColumn()
{
    const double L = std::sqrt(eLow);
    const double M = std::sqrt(eMid) * 1.6;
    const double T = std::sqrt(eHigh) * 3.0;
    double mx = L <= M ? M : L;
    if (mx <= T)
        mx = T;
    if (mx < 1e-12)
        mx = 1e-12;

    columns[static_cast<size_t>(colWrite)] = WaveColumn{
        cMin, cMax, static_cast<float>(L / mx), static_cast<float>(M / mx), static_cast<float>(T / mx)};
    colWrite = colWrite + 1 == static_cast<int64_t>(columns.size()) ? 0 : colWrite + 1;
    colTotal += 1;

    cMin = largestFloat;
    cMax = -largestFloat;
    eLow = 0.0;
    eMid = 0.0;
    eHigh = 0.0;
    cCount = 0;
}
