#pragma once

#include <string>
#include <vector>

// Programmes with dialogue, made for the dialogue tests and benchmark: speech synthesised by
// espeak-ng between pauses, and beds to lay under it, all mono at a given rate (1.0 = full
// scale), with the loudness of each measured as the engine measures a mono channel.
namespace speech {

// The sentences spoken by espeak-ng (English), each followed by `pauseSeconds` of silence; the
// speech share is the spoken time over the whole. Empty if espeak-ng or ffmpeg cannot run.
struct Spoken {
    std::vector<float> samples;
    double speechSeconds = 0;  // the lines' own length, their short inner pauses included
};
Spoken dialogue(const std::vector<std::string>& sentences, double pauseSeconds, double sampleRate);
// Recordings of read speech decoded whole by ffmpeg (resampled, mixed to mono), each followed by
// `pauseSeconds` of silence; the speech share is the recordings' time over the whole, their own
// quiet edges and inner pauses counted as speech, as a synthesised line's are. Empty if there are
// no recordings or one cannot be decoded.
Spoken recorded(const std::vector<std::string>& paths, double pauseSeconds, double sampleRate);
// The WAV recordings in `directory`, by name; none if it does not exist.
std::vector<std::string> recordingsIn(const std::string& directory);

// A few sentences of ordinary dialogue to speak.
std::vector<std::string> someLines();

// Music of no voice: chords of harmonic tones changing every two seconds under a melody of
// eighth notes, the kind of tonal bed a detector must not take for speech.
std::vector<float> chordMusic(double seconds, double sampleRate);
// A recording decoded by ffmpeg, mono, its first `seconds` (repeated if shorter); empty if it
// cannot be decoded.
std::vector<float> decoded(const std::string& path, double seconds, double sampleRate);
// Pink noise, as of rain, wind or a crowd's roar.
std::vector<float> pinkNoise(double seconds, double sampleRate);

// The integrated loudness of a mono channel, LUFS.
double loudnessOf(const std::vector<float>& mono, double sampleRate);
// `bed` scaled to lie `belowLU` under `reference`'s loudness and cut or repeated to its length.
std::vector<float> bedUnder(const std::vector<float>& reference, const std::vector<float>& bed, double belowLU,
                            double sampleRate);

}  // namespace speech
