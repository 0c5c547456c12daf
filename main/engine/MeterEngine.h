#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ChannelBank.h"
#include "engine/ChannelLayout.h"
#include "engine/DialogueMeasurement.h"
#include "engine/DialogueReading.h"
#include "engine/HopAssembler.h"
#include "engine/LoudnessMaxima.h"
#include "engine/LoudnessMeasurement.h"
#include "engine/LoudnessSnapshot.h"
#include "engine/Published.h"
#include <mutex>
#include "engine/WaveColumn.h"

// Turns sample frames into BS.1770 / EBU R128 loudness readings and waveform columns: stereo,
// mono, or any layout of up to `maxChannels` channels, each counted with its weight from the
// table of loudspeaker positions (ChannelLayout). One audio thread calls `process`; any
// other thread may read and reset.
// What changes the engine (`process`, a reset, a configuration, pausing, holding) takes its
// one lock. The readings are published without it at every change (snapshot, maxima, the
// measured time, the history's size, the peaks), and the waveform and the history are copied
// a few hundred entries per hold: a reader never keeps the audio thread waiting for long.
//
// Readings (see LoudnessSnapshot) change only at hop ends: a hop is 1/10 s of frames.
// Momentary loudness covers the last 4 hops, short-term the last 30; integrated loudness
// and loudness range cover everything since the last reset. Before the first hop end
// every loudness is −∞ LUFS, the range 0 LU and the true peak −∞ dBTP; integrated
// loudness appears at the fourth hop, the range at the fortieth.
//
// The maxima (see LoudnessMaxima) follow the momentary window every 1/100 s and the
// short-term window every hop; they too change only at hop ends.
//
// Waveform columns are 1/200 s of the mono mix (the mean of the channels that count for
// loudness); the newest 12000 are kept.
//
// Dialogue loudness is an option (see measureDialogue): the speech detection then runs on the
// audio thread, in `process`, over the frames measured.
class MeterEngine {
public:
    // As many as the sound server records in one stream.
    static constexpr size_t maxChannels = 32;
    static constexpr int64_t hopRingSize = 30;       // short-term window, in hops
    static constexpr int64_t columnRingSize = 12000; // one minute of columns at 200 per second
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    // A new engine is configured for 48000 Hz.
    MeterEngine();
    MeterEngine(const MeterEngine&) = delete;
    MeterEngine& operator=(const MeterEngine&) = delete;

    // Prepares for a stream at `sampleRate` Hz: new filters, hop and column sizes, and a
    // reset. Returns false, leaving the engine exactly as it was, for a rate that is not
    // finite or lies outside 8000..768000 Hz. Hides the waveform ring until new columns
    // are finished.
    bool configure(double sampleRate);

    // Meters `frames` frames: frame i is left[i·stride] and right[i·stride], 32-bit float,
    // 1.0 = full scale. (The same pointer twice is a centred stereo signal: its energy counts
    // twice. A mono source calls processMono.) Non-finite samples count as 0. Does not
    // allocate while `reserveStorage` keeps ahead (see there). A hop end costs the same after
    // hours of measurement as after a minute. `frames` ≤ 0 changes nothing.
    void process(const float* left, const float* right, int64_t stride, int64_t frames);
    // Meters `frames` frames of a mono source, frame i being samples[i·stride]: one channel, as
    // BS.1770 measures a mono programme, unless dual mono is set (see setDualMono). Both level
    // bars and the waveform show it. Otherwise as `process`.
    void processMono(const float* samples, int64_t stride, int64_t frames);
    // Meters `frames` interleaved frames of `layout`'s channels, each channel with its weight;
    // a mono layout as processMono, beyond `maxChannels` channels only the first ones.
    // Frames of another layout than the last ones' are metered in theirs from here on: a
    // channel whose loudspeaker is the same at the same place goes on as it was, one that is new
    // there starts at rest, and the measurement goes on. Does not allocate. Otherwise as
    // `process`.
    void process(const float* interleaved, const ChannelLayout& layout, int64_t frames);
    // Digital silence on the channels metered now: a source with nothing to deliver.
    void processSilence(int64_t frames);
    // The layout that the coming frames are in, shown at once: a source that starts sets it
    // before its first frames come, which an output asleep may never send. Any thread.
    void setLayout(const ChannelLayout& layout);
    // The layout metered now: stereo at first, then what was set or last fed (mono for
    // processMono), its channels as stated (never guessed).
    ChannelLayout layout() const;
    // Whether a mono source counts as played on two loudspeakers (3.01 LU above its one channel
    // alone, as a centred stereo signal would). Takes effect with the next frames; off at first.
    void setDualMono(bool dual);
    bool dualMono() const;

    // Starts a new measurement: readings back to −∞ (range 0), block lists emptied.
    // Filter and true-peak histories, sample peaks and the waveform run on.
    void reset();

    // The frames that come next do not follow the last ones: the sound server lost audio between
    // them. Called on the audio thread, between `process` calls. The true peak is not
    // interpolated across the gap (the samples either side never stood next to each other, and
    // the jump between them would ring over anything the programme holds), and the gap counts
    // as a dropout of the measurement.
    void noteDiscontinuity();
    // The dropouts since the last reset.
    int64_t dropouts() const { return dropouts_.load(std::memory_order_relaxed); }

    // A copy of the published readings.
    LoudnessSnapshot snapshot();

    // The highest momentary and short-term loudness measured since the last reset.
    LoudnessMaxima maxima();

    // While paused, integrated loudness, the range, the maxima and the true-peak maximum stop
    // accumulating: the frames fed while paused are left out of the measurement, as if they had
    // been cut from the programme, and the programme before the pause and after it are measured
    // joined (see fillGap). Momentary and short-term loudness, the sample peaks and the waveform
    // stay live. Continuing resumes the same measurement. A reset
    // keeps the paused state: a reset while paused starts a measurement that begins paused.
    void setPaused(bool paused);
    bool paused() const;

    // Frames of digital silence for a stretch in which no audio arrived (a sound server gone or
    // stalled, a device unplugged, a change of output): the live readings fall as they would in
    // silence, but a gap is no part of the programme. The measurement leaves it out, and with it
    // the digital silence that follows until the first sound: the audio before the gap and the
    // audio after it are measured joined, as if the gap had been cut out, down to the hop in
    // progress and the filters' state. The true-peak interpolation starts again at the join, so
    // two stretches joined never make a peak of their own. `frames` may be 0: a gap begins here
    // without silence, as where a recording starts anew and its first audio may be the silence
    // of a new output. Any thread; the capture thread's frames are taken in the order fed.
    void fillGap(int64_t frames);

    // Seconds of programme measured since the last reset, pauses left out.
    double measuredSeconds();

    // Dialogue loudness too (see DialogueMeasurement), of the speech that `detector` finds in
    // the programme measured from here on (a reset then gives it the integrated loudness's
    // programme, hop for hop); none stops it. Any thread but the audio thread:
    // what it makes allocates, what the audio thread does with it allocates nothing while
    // `reserveStorage` keeps ahead. The detector hears 10 ms at a time on the audio thread,
    // under the lock, so it must neither allocate nor block (WebRTC's detector and libopus's
    // analysis do neither, and cost under 0.1 ms per 10 ms).
    void measureDialogue(std::unique_ptr<SpeechDetector> detector);
    // The dialogue loudness of the measurement, as published at the last hop end; not
    // `measured` while the option is off.
    DialogueReading dialogue();

    // The history of the measurement: the readings at each measured hop end since the last
    // reset, oldest first (momentary and short-term over the measured hops only, so a pause
    // is cut out of them too). `historySize` is the number of points; `readHistory` copies
    // points [from, from + n) into buffer[0..n−1], n being what exists of them, at most
    // buffer.size(), and returns n. `measurement`, when given, receives the number of the
    // measurement the points belong to: it grows at every reset, and a reader that sees it
    // change starts again from point 0.
    int64_t historySize(int64_t* measurement = nullptr);
    int64_t readHistory(int64_t from, std::vector<HistoryPoint>& buffer, int64_t* measurement = nullptr);

    // Makes sure the next hour of programme can be measured without `process` allocating,
    // allocating what is missing without holding the lock. Call it now and then from any
    // thread but the audio thread (the application does four times a second); without it,
    // `process` allocates for itself once the hour reserved at construction is used up.
    // Memory per hour of programme: 576 KB for the block lists (at most twice that when the
    // loudness only ever rises) and 576 KB for the history, and with dialogue loudness 288 KB
    // for its speech blocks; the rest of the engine is fixed (about 300 KB).
    void reserveStorage();

    // Each channel's largest absolute sample since the previous take (linear full scale),
    // in the order of the layout metered now, then clears them.
    struct ChannelPeaks {
        std::array<float, maxChannels> levels{};
        size_t count = 0;
    };
    ChannelPeaks takeChannelPeaks();
    // The same for the first two channels: the left and right of stereo, a mono source's one
    // channel twice.
    std::pair<float, float> takePeaks();
    // The highest true peak of the hops finished since the previous call, paused or not, in
    // dBTP (minus infinity for none), then clears it: what plays now, where the snapshot's
    // maximum keeps the whole measurement's.
    double takeTruePeak();

    // Copies the n = min(columns finished since configuration, count, 12000) newest
    // columns, oldest first, into buffer[0..n−1] and returns n (0 for count ≤ 0).
    // A buffer holding fewer than n columns is first replaced by min(count, 12000) zeroed columns;
    // a large enough one is reused as it is, and its entries past n keep their values.
    // `finished`, when given, receives the number of columns finished since configuration at
    // the same moment: the newest column copied is column finished − 1.
    int64_t readColumns(int64_t count, std::vector<WaveColumn>& buffer, int64_t* finished = nullptr);

    // Someone to tell when sound comes: once armed by `listenForSound`, the next `process` that
    // takes a sample that is not zero calls `listener` (on the audio thread, under the engine's
    // lock: it must neither block nor allocate) and disarms. Digital silence never calls it.
    void setSoundListener(std::function<void()> listener);
    void listenForSound();

private:
    // The channels of some frames: channel c's frame i at at[c][i·stride].
    struct Frames {
        std::array<const float*, maxChannels> at{};
        int64_t stride = 1;
        Frames after(int64_t frames) const;
    };
    // The loudspeakers of the channels metered, as the readers see them.
    struct Speakers {
        std::array<Loudspeaker, maxChannels> at{};
        size_t count = 0;
    };

    void configureLocked(double fs);
    void resetLocked();
    // Meters the frames of `layout` from now on.
    void meterLayoutLocked(const ChannelLayout& layout);
    void processRun(const Frames& frames, int64_t count);
    void addToColumn(const float* left, const float* right, int64_t stride, int64_t frames);
    void addMixToColumn(const Frames& frames, int64_t count);
    // Takes a run of digital silence at once when the filters are at rest; false otherwise.
    bool passSilence(const Frames& frames, int64_t count);
    void finishSlice();
    void finishHop();
    void finishColumn();
    void feed(const Frames& frames, int64_t count);
    void meterFrames(const Frames& frames, int64_t count);
    bool measuring() const { return !isPaused && !inGap; }
    void measuringChanged(bool wasMeasuring);
    void publishLocked();
    DialogueReading dialogueReadingLocked() const;

    // What the readers see, as of the last change.
    struct Readings {
        LoudnessSnapshot snapshot;
        LoudnessMaxima maxima;
        double measuredSeconds;
        int64_t measurement;
        int64_t historySize;
        bool paused;
        bool dualMono;
        Speakers speakers;
        DialogueReading dialogue;
    };
    Published<Readings> published;
    // Each channel's sample peak since the last take, raised at the end of each `process`.
    std::array<std::atomic<float>, maxChannels> peaks{};
    std::atomic<float> recentTruePeak{0.0f};  // linear, raised at each hop's end
    std::atomic<int64_t> dropouts_{0};       // raised and cleared under the lock

    mutable std::mutex lock;
    std::function<void()> soundListener;
    bool listening = false;
    bool heard = false;  // a sample that is not zero in the frames being processed
    double sampleRate = 48000.0;
    bool isDualMono = false;
    HopAssembler hopFrames;  // the frames cut into hops and slices
    int64_t colSize = 240;
    // The channels metered: their loudspeakers, and which of them the waveform's mix takes.
    Speakers speakers;
    bool speakersMono = false;
    std::array<size_t, maxChannels> mixed{};
    size_t mixedCount = 0;
    ChannelBank channels;  // each channel's filters, true-peak history and energy
    std::vector<float> mix;  // the waveform's mix of more than two channels, a column at most
    double aLow = 0.0;
    double aHigh = 0.0;
    double lp1 = 0.0;
    double lp2 = 0.0;

    // Every hop, for momentary and short-term loudness.
    std::array<double, hopRingSize> hops{};
    int64_t hopTotal = 0;

    // The measurement: only the hops that ended while not paused and not in a gap.
    bool isPaused = false;
    bool inGap = false;  // in a gap, or in the digital silence after one
    // What the measurement had of the hop in progress when it stopped taking frames, taken up
    // again where it starts again: the programme on either side, joined.
    struct Join {
        HopAssembler hopFrames{48000.0};
        ChannelBank::Held held;
    };
    Join join;
    LoudnessMeasurement measurement;
    int64_t measurementNumber = 0;
    // Dialogue loudness of the same hops, where it is measured, and its reading as of the last
    // hop end.
    std::unique_ptr<DialogueMeasurement> speech;
    DialogueReading dialogueNow;

    double blockTP = 0.0;
    LoudnessSnapshot snap;

    // Column k lies at k % its size: larger than the columns read by the slack, so a reader
    // copying the newest in parts finds them in place unless it stalled for seconds.
    static constexpr int64_t columnSlack = 1000;
    std::vector<WaveColumn> columns;
    int64_t configurations = 0;  // a reader copying in parts notices a new configuration
    int64_t colWrite = 0;
    int64_t colTotal = 0;
    float cMin;
    float cMax;
    double eLow = 0.0;
    double eMid = 0.0;
    double eHigh = 0.0;
    int64_t cCount = 0;
};
