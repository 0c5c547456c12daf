#include "controller/Settings.h"

#include <algorithm>
#include <cmath>

#include "platform/files/SettingsStore.h"

namespace {

// Earlier versions told Podcast from Apple Music by storing Podcast's -16 as this.
constexpr double formerPodcastTarget = -16.01;

double sensible(std::optional<double> stored, double fallback, double lowest, double highest)
{
    if (!stored || !std::isfinite(*stored))
        return fallback;
    return std::clamp(*stored, lowest, highest);
}

// A record's value under `key` when it is a T: nothing for a missing key or another type.
template <typename T>
std::optional<T> member(const platform::DefaultsRecord& record, const std::string& key)
{
    const auto found = record.find(key);
    if (found == record.end() || !std::holds_alternative<T>(found->second))
        return std::nullopt;
    return std::get<T>(found->second);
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
        // The large streaming services' drama and documentary deliveries: dialogue-gated.
        {"streamingDialogue", "Streaming drama (dialogue)  (-27)", -27.0, -2.0, 2.0, std::nullopt, true},
        {"loud", "Loud master / Club  (-9)", -9.0, -1.0, 0.0},
    };
    return presets;
}

DeliveryTarget Settings::deliveryTargetOf(const TargetPreset& preset)
{
    const double tolerance = preset.tolerance > 0.0 ? preset.tolerance : DeliveryTarget::defaultTolerance;
    // The menu's name ends in the loudness, which a report says beside the name.
    const std::string name = preset.name.substr(0, preset.name.rfind("  ("));
    return {preset.id, preset.loudness, tolerance, preset.ceiling, preset.maxShortTerm, name, preset.dialogueGated};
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

Settings::Settings(platform::SettingsStore& store) : defaults(store) {}

std::optional<platform::DefaultsRecord> Settings::ownTarget(size_t meter) const
{
    if (meter == 0)
        return std::nullopt;
    std::vector<platform::DefaultsRecord> entries = meterEntries();
    if (meter >= entries.size() || !entries[meter].contains("target"))
        return std::nullopt;
    return std::move(entries[meter]);
}

std::optional<double> Settings::targetNumber(size_t meter, const std::string& key) const
{
    if (const std::optional<platform::DefaultsRecord> own = ownTarget(meter))
        return member<double>(*own, key);
    return defaults.number(key);
}

std::optional<std::string> Settings::targetString(size_t meter, const std::string& key) const
{
    if (const std::optional<platform::DefaultsRecord> own = ownTarget(meter))
        return member<std::string>(*own, key);
    return defaults.string(key);
}

void Settings::storeTarget(size_t meter, double loudness, const std::string& preset, std::optional<double> ceiling)
{
    if (meter == 0) {
        defaults.setObject("target", loudness);
        defaults.setObject("targetPreset", preset);
        if (ceiling)
            defaults.setObject("ceiling", *ceiling);
        return;
    }
    std::vector<platform::DefaultsRecord> entries = meterEntries();
    if (meter >= entries.size())
        return;
    platform::DefaultsRecord& entry = entries[meter];
    // A ceiling of one's own kept from before stays for the Custom dialog to start from, as at
    // the top level; a meter taking its first target of its own starts from the first's.
    if (!entry.contains("target"))
        entry["ceiling"] = customCeiling(meter);
    entry["target"] = loudness;
    entry["targetPreset"] = preset;
    if (ceiling)
        entry["ceiling"] = *ceiling;
    storeEntries(entries);
}

double Settings::target(size_t meter) const
{
    const std::optional<double> stored = targetNumber(meter, "target");
    if (stored == formerPodcastTarget)
        return -16.0;
    return sensible(stored, defaultTarget, lowestTarget, highestTarget);
}

const TargetPreset* Settings::targetPreset(size_t meter) const
{
    const double loudness = target(meter);
    const std::string named = targetNumber(meter, "target") == formerPodcastTarget
                                  ? "podcast"
                                  : targetString(meter, "targetPreset").value_or("");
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

void Settings::setTarget(const TargetPreset& preset, size_t meter)
{
    storeTarget(meter, preset.loudness, preset.id, std::nullopt);
}

double Settings::ceiling(size_t meter) const
{
    const TargetPreset* preset = targetPreset(meter);
    return preset ? preset->ceiling : customCeiling(meter);
}

DeliveryTarget Settings::deliveryTarget(size_t meter) const
{
    const TargetPreset* preset = targetPreset(meter);
    if (!preset)
        return {customPreset, target(meter), DeliveryTarget::defaultTolerance, customCeiling(meter), std::nullopt,
                "Custom"};
    return deliveryTargetOf(*preset);
}

double Settings::customCeiling(size_t meter) const
{
    return sensible(targetNumber(meter, "ceiling"), defaultCeiling, lowestCeiling, highestCeiling);
}

void Settings::setCustomTarget(double loudness, double ceiling, size_t meter)
{
    const auto tenths = [](double value, double lowest, double highest) {
        return std::clamp(std::round(value * 10.0) / 10.0, lowest, highest);
    };
    storeTarget(meter,
                tenths(std::isfinite(loudness) ? loudness : defaultTarget, lowestCustomTarget, highestCustomTarget),
                customPreset, tenths(std::isfinite(ceiling) ? ceiling : defaultCeiling, lowestCeiling, highestCeiling));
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

bool Settings::dialogueLoudness() const
{
    return defaults.boolean("dialogueLoudness").value_or(false);
}

void Settings::setDialogueLoudness(bool on)
{
    defaults.setBool("dialogueLoudness", on);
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

StripPlace Settings::stripPlace() const
{
    const StripEdge edge = defaults.string("stripEdge") == "top" ? StripEdge::top : StripEdge::bottom;
    return {edge, QString::fromStdString(defaults.string("stripScreen").value_or(""))};
}

void Settings::setStripPlace(const StripPlace& place)
{
    defaults.setObject("stripEdge", std::string(place.edge == StripEdge::top ? "top" : "bottom"));
    defaults.setObject("stripScreen", place.screen.toStdString());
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
    std::optional<std::vector<platform::DefaultsRecord>> listed = defaults.records("meters");
    std::optional<std::vector<std::string>> former = defaults.strings("meters");
    if (former && !former->empty() && former->front() != source.setting()) {
        former->front() = source.setting();
        defaults.setObject("meters", *former);
    } else if (listed && !listed->empty() && listed->front()["source"] != platform::DefaultsScalar(source.setting())) {
        listed->front()["source"] = source.setting();
        defaults.setObject("meters", *listed);
    }
}

std::vector<platform::DefaultsRecord> Settings::meterEntries() const
{
    std::vector<platform::DefaultsRecord> entries;
    if (std::optional<std::vector<platform::DefaultsRecord>> stored = defaults.records("meters")) {
        // An entry must name its source; one that does not (a hand edit) ends the list there.
        for (platform::DefaultsRecord& entry : *stored) {
            const auto source = entry.find("source");
            if (source == entry.end() || !std::holds_alternative<std::string>(source->second))
                break;
            entries.push_back(std::move(entry));
        }
    } else {
        for (const std::string& source : defaults.strings("meters").value_or(std::vector<std::string>()))
            entries.push_back({{"source", source}});
    }
    if (entries.empty())
        entries.emplace_back();
    entries.front() = {{"source", source().setting()}};  // its target is the top level's
    return entries;
}

void Settings::storeEntries(const std::vector<platform::DefaultsRecord>& entries)
{
    defaults.setObject("meters", entries);
    const SourceChoice first = SourceChoice::parse(std::get<std::string>(entries.front().at("source")));
    if (!(source() == first))
        setSource(first);
}

std::vector<SourceChoice> Settings::meters() const
{
    std::vector<SourceChoice> sources;
    for (const platform::DefaultsRecord& entry : meterEntries())
        sources.push_back(SourceChoice::parse(std::get<std::string>(entry.at("source"))));
    return sources;
}

void Settings::setMeters(const std::vector<SourceChoice>& sources)
{
    if (sources.empty())
        return;  // there is always a first meter
    std::vector<platform::DefaultsRecord> entries = meterEntries();
    entries.resize(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        entries[i]["source"] = sources[i].setting();
    storeEntries(entries);
}

void Settings::addMeter(const SourceChoice& source)
{
    std::vector<platform::DefaultsRecord> entries = meterEntries();
    entries.push_back({{"source", source.setting()}});
    storeEntries(entries);
}

void Settings::removeMeter(size_t index)
{
    std::vector<platform::DefaultsRecord> entries = meterEntries();
    if (index == 0 || index >= entries.size())
        return;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    storeEntries(entries);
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
