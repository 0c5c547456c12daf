#include "controller/Settings.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/DefaultsStore.h"

namespace {

// Earlier versions told Podcast from Apple Music by storing Podcast's -16 as this.
constexpr double formerPodcastTarget = -16.01;

double sensible(std::optional<double> stored, double fallback, double lowest, double highest)
{
    if (!stored || !std::isfinite(*stored))
        return fallback;
    return std::clamp(*stored, lowest, highest);
}

}  // namespace

const std::vector<TargetPreset>& Settings::targetPresets()
{
    static const std::vector<TargetPreset> presets = {
        // Where two aim at one loudness, the first is the one a bare number stands for.
        {"streaming", "Spotify / YouTube / Tidal  (-14)", -14.0, -1.0, 0.0},
        {"appleMusic", "Apple Music  (-16)", -16.0, -1.0, 0.0},
        {"podcast", "Podcast  (-16)", -16.0, -1.0, 0.0},
        // AES TD1008's target for speech (news, talk, podcasts), measured on the programme.
        {"aesTd1008", "Speech AES TD1008  (-18)", -18.0, -1.0, 0.0},
        // EBU R 128 allows ±1 LU for live programmes; ±0.5 is what a file delivered must meet.
        {"ebuR128", "Broadcast EBU R128  (-23)", -23.0, -1.0, 0.5},
        // Its supplement s1 for short-form content (advertisements, trailers) adds a limit on
        // the loudest three seconds, so that a spot cannot be loud in bursts and quiet between.
        {"ebuR128s1", "Broadcast EBU R128 s1, short form  (-23)", -23.0, -1.0, 0.5, -18.0},
        {"atscA85", "Broadcast ATSC A/85  (-24)", -24.0, -2.0, 2.0},
        {"op59", "Broadcast OP-59, Australia  (-24)", -24.0, -2.0, 1.0},
        {"loud", "Loud master / Club  (-9)", -9.0, -1.0, 0.0},
    };
    return presets;
}

DeliveryTarget Settings::deliveryTargetOf(const TargetPreset& preset)
{
    const double tolerance = preset.tolerance > 0.0 ? preset.tolerance : DeliveryTarget::defaultTolerance;
    // The menu's name ends in the loudness, which a report says beside the name.
    const std::string name = preset.name.substr(0, preset.name.rfind("  ("));
    return {preset.id, preset.loudness, tolerance, preset.ceiling, preset.maxShortTerm, name};
}

const TargetPreset* Settings::presetNamed(const std::string& id)
{
    for (const TargetPreset& preset : targetPresets())
        if (preset.id == id)
            return &preset;
    return nullptr;
}

const std::vector<double>& Settings::waveformLengths()
{
    static const std::vector<double> lengths = {2, 4, 8, 15, 30};
    return lengths;
}

const std::vector<double>& Settings::alarmDistances()
{
    static const std::vector<double> distances = {1, 2, 3, 4, 6};
    return distances;
}

const std::vector<double>& Settings::alarmTimes()
{
    static const std::vector<double> times = {3, 5, 10, 20, 30};
    return times;
}

Settings::Settings(platform::DefaultsStore& store) : defaults(store) {}

double Settings::target() const
{
    const std::optional<double> stored = defaults.number("target");
    if (stored == formerPodcastTarget)
        return -16.0;
    return sensible(stored, defaultTarget, lowestTarget, highestTarget);
}

const TargetPreset* Settings::targetPreset() const
{
    const double loudness = target();
    const std::string named = defaults.number("target") == formerPodcastTarget
                                  ? "podcast"
                                  : defaults.string("targetPreset").value_or("");
    if (named == customPreset)
        return nullptr;
    const TargetPreset* first = nullptr;
    for (const TargetPreset& preset : targetPresets()) {
        if (preset.loudness != loudness)
            continue;
        if (preset.id == named)
            return &preset;
        if (!first)
            first = &preset;
    }
    return first;
}

bool Settings::hasTarget() const
{
    return defaults.number("target").has_value();
}

void Settings::setTarget(const TargetPreset& preset)
{
    defaults.setObject("target", preset.loudness);
    defaults.setObject("targetPreset", preset.id);
}

double Settings::ceiling() const
{
    const TargetPreset* preset = targetPreset();
    return preset ? preset->ceiling : customCeiling();
}

DeliveryTarget Settings::deliveryTarget() const
{
    const TargetPreset* preset = targetPreset();
    if (!preset)
        return {customPreset, target(), DeliveryTarget::defaultTolerance, customCeiling(), std::nullopt, "Custom"};
    return deliveryTargetOf(*preset);
}

double Settings::customCeiling() const
{
    return sensible(defaults.number("ceiling"), defaultCeiling, lowestCeiling, highestCeiling);
}

void Settings::setCustomTarget(double loudness, double ceiling)
{
    const auto tenths = [](double value, double lowest, double highest) {
        return std::clamp(std::round(value * 10.0) / 10.0, lowest, highest);
    };
    defaults.setObject("target", tenths(std::isfinite(loudness) ? loudness : defaultTarget, lowestCustomTarget,
                                        highestCustomTarget));
    defaults.setObject("targetPreset", std::string(customPreset));
    defaults.setObject("ceiling", tenths(std::isfinite(ceiling) ? ceiling : defaultCeiling, lowestCeiling,
                                         highestCeiling));
}

double Settings::seconds() const
{
    return sensible(defaults.number("seconds"), defaultSeconds, waveformLengths().front(), waveformLengths().back());
}

void Settings::setSeconds(double seconds)
{
    defaults.setObject("seconds", seconds);
}

bool Settings::alwaysOnTop() const
{
    return defaults.boolean("onTop").value_or(true);
}

void Settings::setAlwaysOnTop(bool on)
{
    defaults.setBool("onTop", on);
}

bool Settings::strip() const
{
    return defaults.boolean("globalTouchBar").value_or(true);
}

void Settings::setStrip(bool shown)
{
    defaults.setBool("globalTouchBar", shown);
}

bool Settings::dualMono() const
{
    return defaults.boolean("dualMono").value_or(false);
}

void Settings::setDualMono(bool dual)
{
    defaults.setBool("dualMono", dual);
}

bool Settings::relativeToTarget() const
{
    return defaults.boolean("relativeToTarget").value_or(false);
}

void Settings::setRelativeToTarget(bool relative)
{
    defaults.setBool("relativeToTarget", relative);
}

bool Settings::wideLoudnessScale() const
{
    return defaults.string("loudnessScale") == "ebu18";
}

void Settings::setWideLoudnessScale(bool wide)
{
    defaults.setObject("loudnessScale", std::string(wide ? "ebu18" : "ebu9"));
}

std::string Settings::stripEdge() const
{
    return defaults.string("stripEdge") == "top" ? "top" : "bottom";
}

std::string Settings::stripScreen() const
{
    return defaults.string("stripScreen").value_or("");
}

void Settings::setStripPlace(const std::string& edge, const std::string& screen)
{
    defaults.setObject("stripEdge", std::string(edge == "top" ? "top" : "bottom"));
    defaults.setObject("stripScreen", screen);
}

bool Settings::showHistory() const
{
    return defaults.boolean("showHistory").value_or(false);
}

void Settings::setShowHistory(bool shown)
{
    defaults.setBool("showHistory", shown);
}

SourceChoice Settings::source() const
{
    return SourceChoice::parse(defaults.string("source").value_or("system"));
}

void Settings::setSource(const SourceChoice& source)
{
    defaults.setObject("source", source.setting());
    // The list's first follows, so the file reads as the meters are.
    std::optional<std::vector<std::string>> listed = defaults.strings("meters");
    if (listed && !listed->empty() && listed->front() != source.setting()) {
        listed->front() = source.setting();
        defaults.setObject("meters", *listed);
    }
}

std::vector<SourceChoice> Settings::meters() const
{
    std::vector<SourceChoice> sources{source()};
    const std::vector<std::string> stored = defaults.strings("meters").value_or(std::vector<std::string>());
    for (size_t i = 1; i < stored.size(); ++i)
        sources.push_back(SourceChoice::parse(stored[i]));
    return sources;
}

void Settings::setMeters(const std::vector<SourceChoice>& sources)
{
    if (sources.empty())
        return;  // there is always a first meter
    std::vector<std::string> settings;
    for (const SourceChoice& each : sources)
        settings.push_back(each.setting());
    defaults.setObject("meters", settings);
    if (!(source() == sources.front()))
        setSource(sources.front());
}

AlarmSettings Settings::alarms() const
{
    const AlarmSettings fallback;
    AlarmSettings alarms;
    alarms.truePeak = defaults.boolean("alarms.truePeak").value_or(fallback.truePeak);
    alarms.loudness = defaults.boolean("alarms.loudness").value_or(fallback.loudness);
    alarms.quiet = defaults.boolean("alarms.quiet").value_or(fallback.quiet);
    alarms.source = defaults.boolean("alarms.source").value_or(fallback.source);
    alarms.lu = sensible(defaults.number("alarms.lu"), fallback.lu, lowestAlarmLU, highestAlarmLU);
    alarms.seconds = sensible(defaults.number("alarms.seconds"), fallback.seconds, shortestAlarmSeconds, longestAlarmSeconds);
    return alarms;
}

void Settings::setAlarms(const AlarmSettings& alarms)
{
    const AlarmSettings now = this->alarms();
    // Only what changed is written: a hand-edited value of the others stays as it is.
    if (alarms.truePeak != now.truePeak)
        defaults.setBool("alarms.truePeak", alarms.truePeak);
    if (alarms.loudness != now.loudness)
        defaults.setBool("alarms.loudness", alarms.loudness);
    if (alarms.quiet != now.quiet)
        defaults.setBool("alarms.quiet", alarms.quiet);
    if (alarms.source != now.source)
        defaults.setBool("alarms.source", alarms.source);
    if (alarms.lu != now.lu)
        defaults.setObject("alarms.lu", std::clamp(alarms.lu, lowestAlarmLU, highestAlarmLU));
    if (alarms.seconds != now.seconds)
        defaults.setObject("alarms.seconds", std::clamp(alarms.seconds, shortestAlarmSeconds, longestAlarmSeconds));
}

std::string Settings::reportFolder() const
{
    return defaults.string("reportFolder").value_or("");
}

void Settings::setReportFolder(const std::string& folder)
{
    defaults.setObject("reportFolder", folder);
}

std::string Settings::analysisFolder() const
{
    return defaults.string("analysisFolder").value_or("");
}

void Settings::setAnalysisFolder(const std::string& folder)
{
    defaults.setObject("analysisFolder", folder);
}
