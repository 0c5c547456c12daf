#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/LoudnessHistory.h"
#include "platform/media/AudioFileReader.h"

class LoudnessMeasurement;

// BS.1770 channel weights for a file's speakers: 1.0 for the front ones (left, right, centre),
// 1.41 for the surround ones, none for LFE; a speaker of no known place counts as a front one.
// A mono file is a programme played centred on two speakers, as the live meter takes a mono
// source: its one channel counts twice (3.01 LU above that channel alone).
std::vector<double> channelWeights(const std::vector<platform::Speaker>& speakers);

// What a file measured, or why it could not be.
struct FileMeasurement {
    std::string file;   // the path measured, as the system has it (any bytes)
    std::string error;  // empty when measured
    bool notAudio = false;  // the error is that the file is no audio file at all
    // LUFS, LU, dBTP, dBFS: −∞ where there is no loudness or no sample above zero; the range
    // is NaN where there is none (too short, or too little above the gates).
    double integrated = 0, range = 0, truePeak = 0, samplePeak = 0;
    double maxMomentary = 0, maxShortTerm = 0;
    double duration = 0, sampleRate = 0;  // seconds, Hz
    int channels = 0;
    std::vector<std::string> warnings;    // what was measured but is worth knowing
    std::vector<HistoryPoint> history;    // one point per hop, for a graph
    std::shared_ptr<const LoudnessMeasurement> measurement;  // for measuring several as one

    bool measured() const { return error.empty(); }
};

// How far a measurement has come: seconds of audio measured, and the share of the file (0..1,
// from its stated duration; 0 when it states none).
struct FileProgress {
    double seconds;
    double share;
};

// Decodes and measures a file, streaming it; every sample counts for the peaks. `progress`,
// when given, hears now and then how far it has come. `cancelled`, when given and set, ends
// the measurement early as a failure.
FileMeasurement analyzeFile(const std::string& path, const std::function<void(FileProgress)>& progress = {},
                            const std::atomic<bool>* cancelled = nullptr);

// The integrated loudness of the measured files taken as one programme (as an album).
double integratedOfAll(const std::vector<FileMeasurement>& files);
