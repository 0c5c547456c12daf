#include "engine/MeterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ChannelPair.h"
#include "engine/DenormalGuard.h"
#include "engine/Loudness.h"

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
constexpr float largestFloat = std::numeric_limits<float>::max();

constexpr int64_t momentaryHops = 4;

// Storage kept ready for the measurement: one hour of programme.
constexpr int64_t reservedHops = 36000;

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

// One bad sample must not poison the filters, the readings or the waveform.
inline float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

MeterEngine::MeterEngine()
    : hopFrames(48000.0),
      snap{minusInfinity, minusInfinity, minusInfinity, 0.0, minusInfinity, 0.0},
      columns(columnRingSize, WaveColumn{}),
      cMin(largestFloat),
      cMax(-largestFloat)
{
    reserveStorage();
    std::lock_guard guard(lock);
    configureLocked(48000.0);
}

void MeterEngine::reserveStorage()
{
    LoudnessMeasurement::Wanted wanted;
    {
        std::lock_guard guard(lock);
        wanted = measurement.wanted(reservedHops);
    }
    if (!wanted.any())
        return;
    LoudnessMeasurement::Stock stock = LoudnessMeasurement::make(wanted);
    std::lock_guard guard(lock);
    measurement.adopt(stock);
}

bool MeterEngine::configure(double fs)
{
    if (!std::isfinite(fs) || fs < minSampleRate || fs > maxSampleRate)
        return false;
    std::lock_guard guard(lock);
    configureLocked(fs);
    return true;
}

void MeterEngine::configureLocked(double fs)
{
    sampleRate = fs;
    hopFrames = HopAssembler(fs);
    colSize = framesPer(fs, 200.0);
    kL = kWeightingFilters(fs);
    kR = kL;
    tpL = TruePeakDetector{};
    tpR = TruePeakDetector{};
    // One-pole low-passes at 200 Hz and 2500 Hz (the constants are 2π × those).
    aLow = 1.0 - std::exp(-1256.6370614359173 / fs);
    aHigh = 1.0 - std::exp(-15707.963267948966 / fs);
    lp1 = 0.0;
    lp2 = 0.0;
    resetLocked();
    // The ring keeps its old columns, hidden until new ones overwrite them.
    colWrite = 0;
    colTotal = 0;
    snap.sampleRate = fs;
}

void MeterEngine::reset()
{
    std::lock_guard guard(lock);
    resetLocked();
}

void MeterEngine::resetLocked()
{
    hopTotal = 0;
    hopFrames.restart();
    energyL = 0.0;
    energyR = 0.0;
    blockTP = 0.0;  // a peak before the reset is not the new measurement's
    hops.fill(0.0);
    measurement.reset();  // keeps the storage
    measurementNumber += 1;
    snap.momentary = minusInfinity;
    snap.shortTerm = minusInfinity;
    snap.integrated = minusInfinity;
    snap.lra = 0.0;
    snap.rangeKnown = false;
    snap.truePeakMax = minusInfinity;
}

LoudnessSnapshot MeterEngine::snapshot()
{
    std::lock_guard guard(lock);
    return snap;
}

LoudnessMaxima MeterEngine::maxima()
{
    std::lock_guard guard(lock);
    return measurement.maxima();
}

void MeterEngine::setPaused(bool pause)
{
    std::lock_guard guard(lock);
    const bool measuring = !isPaused && !isHeld;
    isPaused = pause;
    measuringChanged(measuring);
}

void MeterEngine::holdMeasurement(bool held)
{
    std::lock_guard guard(lock);
    const bool measuring = !isPaused && !isHeld;
    isHeld = held;
    measuringChanged(measuring);
}

// The hop in progress ends after the measurement stops or starts again taking hops. The true
// peak of its frames before a stop is the measurement's all the same; of its frames before a
// start, not.
void MeterEngine::measuringChanged(bool wasMeasuring)
{
    const bool measuring = !isPaused && !isHeld;
    if (measuring == wasMeasuring)
        return;
    if (!measuring && blockTP > 0.0) {
        measurement.addTruePeak(20.0 * std::log10(blockTP));
        snap.truePeakMax = measurement.truePeakMax();
    }
    blockTP = 0.0;
}

bool MeterEngine::paused() const
{
    std::lock_guard guard(lock);
    return isPaused;
}

int64_t MeterEngine::historySize(int64_t* number)
{
    std::lock_guard guard(lock);
    if (number)
        *number = measurementNumber;
    return measurement.history().size();
}

int64_t MeterEngine::readHistory(int64_t from, std::vector<HistoryPoint>& buffer, int64_t* number)
{
    std::lock_guard guard(lock);
    if (number)
        *number = measurementNumber;
    return measurement.history().read(from, static_cast<int64_t>(buffer.size()), buffer.data());
}

double MeterEngine::measuredSeconds()
{
    std::lock_guard guard(lock);
    return static_cast<double>(measurement.hops() * hopFrames.hopSize()) / sampleRate;
}

std::pair<float, float> MeterEngine::takePeaks()
{
    std::lock_guard guard(lock);
    const std::pair<float, float> peaks{peakAccL, peakAccR};
    peakAccL = 0.0f;
    peakAccR = 0.0f;
    return peaks;
}

int64_t MeterEngine::readColumns(int64_t count, std::vector<WaveColumn>& buffer, int64_t* finished)
{
    std::lock_guard guard(lock);
    if (finished)
        *finished = colTotal;
    const int64_t n = std::max<int64_t>(0, std::min({colTotal, count, columnRingSize}));
    // A new buffer holds `count` columns, but never more than the ring: a larger one could
    // only ever hold stale entries, and a huge count would fail to allocate.
    if (static_cast<int64_t>(buffer.size()) < n)
        buffer.assign(static_cast<size_t>(std::min(count, columnRingSize)), WaveColumn{});
    if (colTotal == 0)
        return 0;
    int64_t start = colWrite - n;
    if (start < 0)
        start += columnRingSize;
    for (int64_t i = 0; i < n; ++i) {
        buffer[static_cast<size_t>(i)] = columns[static_cast<size_t>(start)];
        start = start + 1 == columnRingSize ? 0 : start + 1;
    }
    return n;
}

void MeterEngine::process(const float* left, const float* right, int64_t stride, int64_t frames)
{
    std::lock_guard guard(lock);
    if (frames <= 0)
        return;
    DenormalGuard flushDenormals;
    int64_t done = 0;
    while (done < frames) {
        // Run up to the next slice or column end, whichever comes first, so the inner loops
        // check no boundary. A column left longer than colSize by a configuration to a lower
        // rate ends at its next frame.
        const int64_t toColumnEnd = std::max<int64_t>(1, colSize - cCount);
        const int64_t run = std::min({frames - done, hopFrames.framesLeftInSlice(), toColumnEnd});
        processRun(left + done * stride, right + done * stride, stride, run);
        done += run;
        cCount += run;
        if (cCount >= colSize)
            finishColumn();
        if (hopFrames.take(run))
            finishSlice();
    }
    if (listening && heard) {
        listening = false;
        if (soundListener)
            soundListener();
    }
    heard = false;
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
// (see meterPair), then the waveform's.
void MeterEngine::processRun(const float* left, const float* right, int64_t stride, int64_t frames)
{
    if (passSilence(left, right, stride, frames))
        return;
    ChannelRun runL, runR;
    meterPair(left, stride, right, stride, frames, blockTP, {&kL, &tpL, &energyL}, {&kR, &tpR, &energyR}, runL,
              runR);
    blockTP = std::max({blockTP, runL.truePeak, runR.truePeak});
    // Sample peaks, of the raw 32-bit samples (each exactly a double).
    peakAccL = std::max(peakAccL, static_cast<float>(runL.samplePeak));
    peakAccR = std::max(peakAccR, static_cast<float>(runR.samplePeak));
    heard = heard || runL.samplePeak > 0.0 || runR.samplePeak > 0.0;
    addToColumn(left, right, stride, frames);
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
bool MeterEngine::passSilence(const float* left, const float* right, int64_t stride, int64_t frames)
{
    constexpr double rest = 1e-160;
    const double states[] = {kL.first.z1, kL.first.z2, kL.second.z1, kL.second.z2, kR.first.z1, kR.first.z2,
                             kR.second.z1, kR.second.z2, lp1, lp2};
    for (const double state : states)
        if (!(std::fabs(state) < rest))
            return false;
    if (tpL.heldPeak() != 0.0 || tpR.heldPeak() != 0.0)
        return false;
    uint32_t bits = 0;
    for (int64_t i = 0; i < frames; ++i) {
        uint32_t l, r;
        std::memcpy(&l, left + i * stride, sizeof l);
        std::memcpy(&r, right + i * stride, sizeof r);
        bits |= l | r;
    }
    if (bits != 0)
        return false;
    for (int64_t i = 0; i < frames; ++i) {
        tpL.skip(0.0);
        tpR.skip(0.0);
    }
    kL.first.z1 = kL.first.z2 = kL.second.z1 = kL.second.z2 = 0.0;
    kR.first.z1 = kR.first.z2 = kR.second.z1 = kR.second.z2 = 0.0;
    lp1 = lp2 = 0.0;
    if (cMin > 0.0f)
        cMin = 0.0f;
    if (0.0f > cMax)
        cMax = 0.0f;
    return true;
}

// A mono source, given as one pointer twice, counts on both sides: as a mono file does.
void MeterEngine::finishSlice()
{
    const double energy = energyL + energyR;
    energyL = 0.0;
    energyR = 0.0;
    if (hopFrames.endSlice(energy))
        finishHop();
}

void MeterEngine::finishHop()
{
    const LoudnessMeasurement::Hop hop = hopFrames.hop(blockTP);
    hops[static_cast<size_t>(hopTotal % hopRingSize)] = hop.energy;
    hopTotal += 1;
    blockTP = 0.0;

    snap.momentary = energyToLUFS(meanOfLast(hops, hopTotal, momentaryHops));
    snap.shortTerm = energyToLUFS(meanOfLast(hops, hopTotal, hopRingSize));
    if (isPaused || isHeld)
        return;
    measurement.add(hop);
    snap.integrated = measurement.integrated();
    snap.lra = measurement.range();
    snap.rangeKnown = measurement.hasRange();
    snap.truePeakMax = measurement.truePeakMax();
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
    colWrite = colWrite + 1 == columnRingSize ? 0 : colWrite + 1;
    colTotal += 1;

    cMin = largestFloat;
    cMax = -largestFloat;
    eLow = 0.0;
    eMid = 0.0;
    eHigh = 0.0;
    cCount = 0;
}
