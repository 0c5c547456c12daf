#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/LoudnessHistory.h"
#include "platform/media/AudioFileReader.h"

class LoudnessMeasurement;

// How files are measured.
struct FileAnalysisOptions {
    // A mono file counts as played on two loudspeakers (3.01 LU above its one channel alone),
    // as some delivery rules for speech assume; by default it is the one channel it is.
    bool dualMono = false;
    // Which of the file's audio streams is measured, counted from 0 in the file's order (as
    // FFmpeg's `-map 0:a:N`); by default its main one.
    int stream = platform::AudioFileReader::mainStream;
    // Dialogue loudness too, from open speech detection (see DialogueMeasurement).
    bool dialogue = false;
};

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
    int stream = 0;           // which of its audio streams was measured, counted from 0
    std::string layout;       // the channel layout measured: "stereo", "5.1", "7.1.4", ...
    bool layoutStated = true;  // false: the file states none, and `layout` is the usual one
    bool dualMono = false;     // a mono file measured as played on two loudspeakers
    // Dialogue loudness from open speech detection, when asked for: LUFS, −∞ where no speech
    // block passes the gates, none under 15 % speech; and the share that is speech, 0..100.
    bool dialogueMeasured = false;
    std::optional<double> dialogue;
    double dialoguePercent = 0;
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
                            const std::atomic<bool>* cancelled = nullptr, const FileAnalysisOptions& options = {});

// The integrated loudness of the measured files taken as one programme (as an album).
double integratedOfAll(const std::vector<FileMeasurement>& files);
