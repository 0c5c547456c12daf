#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <optional>

#include "controller/Settings.h"
#include "platform/files/SettingsStore.h"
#include "platform/files/SettingsFile.h"

using platform::DefaultsValue;
using platform::SettingsFile;
using platform::MemorySettingsStore;

// A missing or unusable value reads as the default, a number out of range as the nearest
// sensible one, and reading writes nothing back.
TEST(Settings, FallBackToTheirDefaultsAndAreNeverWrittenBack)
{
    struct Case {
        const char* key;
        std::optional<DefaultsValue> stored;
        std::function<double(const Settings&)> read;
        double expected;
    };
    auto target = [](const Settings& s) { return s.target(); };
    auto seconds = [](const Settings& s) { return s.seconds(); };
    auto onTop = [](const Settings& s) { return s.alwaysOnTop() ? 1.0 : 0.0; };
    auto strip = [](const Settings& s) { return s.strip() ? 1.0 : 0.0; };
    auto relative = [](const Settings& s) { return s.relativeToTarget() ? 1.0 : 0.0; };
    auto history = [](const Settings& s) { return s.showHistory() ? 1.0 : 0.0; };
    auto wideScale = [](const Settings& s) { return s.wideLoudnessScale() ? 1.0 : 0.0; };
    auto atTop = [](const Settings& s) { return s.stripPlace().edge == StripEdge::top ? 1.0 : 0.0; };
    auto onAScreenByName = [](const Settings& s) { return s.stripPlace().screen.isEmpty() ? 0.0 : 1.0; };
    const Case cases[] = {
        {"target", std::nullopt, target, -14.0},
        {"target", std::string("loud"), target, -14.0},
        {"target", true, target, -14.0},
        {"target", -30.0, target, -30.0},
        {"target", -80.0, target, -70.0},
        {"target", 3.0, target, 0.0},
        {"target", -16.01, target, -16.0},  // Podcast, as earlier versions stored it
        {"seconds", std::nullopt, seconds, 4.0},
        {"seconds", 10.0, seconds, 10.0},
        {"seconds", 1.0, seconds, 2.0},
        {"seconds", 45.0, seconds, 30.0},
        {"onTop", std::nullopt, onTop, 1.0},
        {"onTop", std::string("no"), onTop, 1.0},
        {"onTop", false, onTop, 0.0},
        {"globalTouchBar", 0.0, strip, 1.0},
        {"globalTouchBar", false, strip, 0.0},
        {"relativeToTarget", std::nullopt, relative, 0.0},
        {"relativeToTarget", 1.0, relative, 0.0},
        {"relativeToTarget", std::string("true"), relative, 0.0},
        {"relativeToTarget", true, relative, 1.0},
        {"showHistory", std::nullopt, history, 0.0},
        {"showHistory", true, history, 1.0},
        {"loudnessScale", std::nullopt, wideScale, 0.0},
        {"loudnessScale", std::string("ebu18"), wideScale, 1.0},
        {"loudnessScale", std::string("ebu9"), wideScale, 0.0},
        {"loudnessScale", 18.0, wideScale, 0.0},
        {"stripEdge", std::nullopt, atTop, 0.0},  // files from before the strip could move
        {"stripEdge", std::string("top"), atTop, 1.0},
        {"stripEdge", std::string("left"), atTop, 0.0},
        {"stripEdge", true, atTop, 0.0},
        {"stripScreen", std::nullopt, onAScreenByName, 0.0},
        {"stripScreen", std::string("HDMI-1"), onAScreenByName, 1.0},
        {"stripScreen", 2.0, onAScreenByName, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " case " << (&c - cases));
        MemorySettingsStore store;
        const Settings settings(store);
        if (c.stored)
            store.setObject(c.key, *c.stored);
        EXPECT_EQ(c.read(settings), c.expected);
        EXPECT_EQ(store.object(c.key), c.stored) << "nothing written back";
    }
}

// Presets are told apart by the id stored beside the number, never by a made-up number; a
// file that names no preset (or an earlier version's) still reads as the one it meant.
TEST(Settings, APresetIsFoundByItsIdAndTheNumberStaysTheLoudness)
{
    struct Case {
        std::optional<double> target;
        std::optional<std::string> preset;
        const char* expected;  // the preset's id; empty: none
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "streaming"},
        {-16.0, std::string("podcast"), "podcast"},
        {-16.0, std::string("appleMusic"), "appleMusic"},
        {-16.0, std::nullopt, "appleMusic"},        // a file from before ids: the first at -16
        {-16.01, std::nullopt, "podcast"},          // Podcast, as earlier versions stored it
        {-16.0, std::string("ebuR128"), "appleMusic"},  // an id for another loudness: the number wins
        {-16.0, std::string("nonsense"), "appleMusic"},
        {-30.0, std::string("podcast"), ""},        // a hand-edited number no preset has
        {-23.0, std::nullopt, "ebuR128"},
        {-23.0, std::string("ebuR128s1"), "ebuR128s1"},  // short form, at the same loudness
        {-24.0, std::string("op59"), "op59"},
        {-24.0, std::nullopt, "atscA85"},
        {-18.0, std::nullopt, "aesTd1008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        MemorySettingsStore store;
        if (c.target)
            store.setObject("target", *c.target);
        if (c.preset)
            store.setObject("targetPreset", *c.preset);
        const TargetPreset* preset = Settings(store).targetPreset();
        EXPECT_EQ(preset ? preset->id : "", c.expected);
    }

    // Choosing one stores its loudness as a number and its id; no value is ever made up.
    MemorySettingsStore store;
    Settings settings(store);
    for (const TargetPreset& preset : Settings::targetPresets()) {
        SCOPED_TRACE(preset.id);
        settings.setTarget(preset);
        EXPECT_EQ(store.number("target"), preset.loudness);
        EXPECT_EQ(store.string("targetPreset"), preset.id);
        EXPECT_EQ(settings.targetPreset(), &preset);
        EXPECT_EQ(settings.target(), preset.loudness);
        EXPECT_EQ(preset.loudness, std::round(preset.loudness)) << "a whole number of LUFS";
        EXPECT_EQ(settings.ceiling(), preset.ceiling);
        EXPECT_EQ(settings.deliveryTarget().maxShortTerm, preset.maxShortTerm);
        EXPECT_EQ(Settings::presetNamed(preset.id), &preset) << "ids name one preset each";
    }
    EXPECT_EQ(Settings::presetNamed("all"), nullptr);
    EXPECT_EQ(Settings::presetNamed(Settings::customPreset), nullptr);
}

// A target of one's own: its loudness and ceiling to a tenth, in their ranges, kept as such even
// at a preset's loudness; a preset chosen later keeps the ceiling for the next time.
TEST(Settings, ATargetOfOnesOwnCarriesItsCeiling)
{
    struct Case {
        double loudness, ceiling;        // as given
        double storedLoudness, storedCeiling;
    };
    const Case cases[] = {
        {-24.46, -2.04, -24.5, -2.0},
        {-60.0, 3.0, -40.0, 0.0},  // brought into range
        {0.0, -30.0, -5.0, -10.0},
        {-16.0, -1.0, -16.0, -1.0},  // a preset's loudness, still one's own
        {std::nan(""), std::nan(""), -14.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loudness << " / " << c.ceiling);
        MemorySettingsStore store;
        Settings settings(store);
        settings.setCustomTarget(c.loudness, c.ceiling);
        EXPECT_EQ(store.number("target"), c.storedLoudness);
        EXPECT_EQ(store.number("ceiling"), c.storedCeiling);
        EXPECT_EQ(store.string("targetPreset"), "custom");
        EXPECT_EQ(settings.targetPreset(), nullptr);
        EXPECT_EQ(settings.target(), c.storedLoudness);
        EXPECT_EQ(settings.ceiling(), c.storedCeiling);
    }

    MemorySettingsStore store;
    Settings settings(store);
    settings.setCustomTarget(-18.0, -3.0);
    settings.setTarget(*Settings::presetNamed("atscA85"));
    EXPECT_EQ(settings.ceiling(), -2.0) << "the preset's";
    EXPECT_EQ(settings.customCeiling(), -3.0) << "kept for the next time";

    // A hand-edited number no preset has reads as one's own, with the default ceiling.
    MemorySettingsStore edited;
    edited.setObject("target", -19.0);
    EXPECT_EQ(Settings(edited).targetPreset(), nullptr);
    EXPECT_EQ(Settings(edited).ceiling(), -1.0);
    edited.setObject("target", -24.0);
    EXPECT_EQ(Settings(edited).targetPreset()->id, "atscA85");
    EXPECT_EQ(Settings(edited).ceiling(), -2.0);
}

// The source setting's text and the choice it names, both ways.
TEST(SourceChoice, ParsesAndFormatsEachKind)
{
    struct Case {
        const char* setting;
        SourceChoice choice;
    };
    const Case cases[] = {
        {"system", SourceChoice::systemAudio()},
        {"device:alsa_input.usb-Focusrite-00.analog-stereo", SourceChoice::device("alsa_input.usb-Focusrite-00.analog-stereo")},
        {"device:sonvale_second.monitor", SourceChoice::device("sonvale_second.monitor")},
        {"app:Firefox", SourceChoice::application("Firefox")},
        {"app:app:odd name", SourceChoice::application("app:odd name")},
        {"device:", {SourceChoice::Kind::unknown, "device:"}},
        {"app:", {SourceChoice::Kind::unknown, "app:"}},
        {"System", {SourceChoice::Kind::unknown, "System"}},
        {"", {SourceChoice::Kind::unknown, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(SourceChoice::parse(c.setting), c.choice);
        EXPECT_EQ(c.choice.setting(), c.setting) << "stored as it was read";
    }
    MemorySettingsStore store;
    EXPECT_EQ(Settings(store).source(), SourceChoice::systemAudio()) << "the default";
    Settings(store).setSource(SourceChoice::application("VLC media player"));
    EXPECT_EQ(store.string("source"), "app:VLC media player");
}

// The settings file holds `text` alone, as a hand edit leaves it.
void writeSettingsFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The alarms' settings are one object in the file: old files without it read the defaults,
// each member is read on its own, and a change writes only what changed, beside the rest.
TEST(Settings, AlarmsAreOneObjectInTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.json");
    auto write = [&](const QByteArray& text) { writeSettingsFile(path, text); };
    auto stored = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const AlarmSettings defaults;
    struct Case {
        const char* file;
        AlarmSettings expected;
    };
    AlarmSettings quietAt4 = defaults;
    quietAt4.quiet = true;
    quietAt4.lu = 4;
    AlarmSettings clamped = defaults;
    clamped.lu = 20;
    clamped.seconds = 1;
    const Case cases[] = {
        {R"({"target": -14})", defaults},
        {R"({"alarms": {"quiet": true, "lu": 4}})", quietAt4},
        {R"({"alarms": 3})", defaults},
        {R"({"alarms": {"truePeak": "yes", "lu": 99, "seconds": 0}})", clamped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file);
        SettingsFile store(path);
        EXPECT_EQ(Settings(store).alarms(), c.expected);
    }

    write(R"({"target": -23, "alarms": {"quiet": true, "lu": 4, "note": "mine"}})");
    SettingsFile store(path);
    Settings settings(store);
    AlarmSettings changed = settings.alarms();
    changed.loudness = false;
    changed.seconds = 20;
    settings.setAlarms(changed);
    EXPECT_EQ(settings.alarms(), changed);
    const QJsonObject alarms = stored().value("alarms").toObject();
    EXPECT_EQ(alarms.value("loudness"), QJsonValue(false));
    EXPECT_EQ(alarms.value("seconds"), QJsonValue(20.0));
    EXPECT_EQ(alarms.value("quiet"), QJsonValue(true)) << "the rest kept";
    EXPECT_EQ(alarms.value("note"), QJsonValue("mine"));
    EXPECT_FALSE(alarms.contains("truePeak")) << "nothing unchanged written";
    EXPECT_EQ(stored().value("target"), QJsonValue(-23.0));
}

// The meters are a list of sources in the file, the first always "source": a file of an
// earlier version (only "source") is one meter, a hand-edited "source" is the first's, and a
// list that is not all text is none.
TEST(Settings, TheMetersAreAListWhoseFirstIsTheSource)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.json");
    auto write = [&](const QByteArray& text) { writeSettingsFile(path, text); };
    const SourceChoice system = SourceChoice::systemAudio();
    const SourceChoice mic = SourceChoice::device("alsa_input.mic");
    const SourceChoice vlc = SourceChoice::application("VLC");
    struct Case {
        const char* file;
        std::vector<SourceChoice> expected;
    };
    const Case cases[] = {
        {R"({})", {system}},
        {R"({"source": "device:alsa_input.mic"})", {mic}},
        {R"({"source": "system", "meters": ["system", "device:alsa_input.mic", "app:VLC"]})", {system, mic, vlc}},
        {R"({"source": "app:VLC", "meters": ["system", "device:alsa_input.mic"]})", {vlc, mic}},
        {R"({"source": "system", "meters": ["system", 3]})", {system}},
        {R"({"source": "system", "meters": "device:alsa_input.mic"})", {system}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write(c.file);
        SettingsFile store(path);
        EXPECT_EQ(Settings(store).meters(), c.expected);
    }

    write("{}");
    {
        SettingsFile store(path);
        Settings(store).setMeters({mic, vlc});
    }
    SettingsFile store(path);
    Settings settings(store);
    EXPECT_EQ(settings.meters(), (std::vector<SourceChoice>{mic, vlc})) << "read back from the file";
    EXPECT_EQ(store.string("source"), "device:alsa_input.mic");
    settings.setSource(system);
    EXPECT_EQ(settings.meters(), (std::vector<SourceChoice>{system, vlc})) << "the list's first follows";
    EXPECT_EQ(store.records("meters"), (std::vector<platform::DefaultsRecord>{{{"source", "system"}}, {{"source", "app:VLC"}}}));
}

// Each meter aims at a target of its own, kept in its entry of the list; the top level stays the
// first's, so a file written before each had one reads as it did (every meter at the first's
// target), and an entry without a target aims at the first's.
TEST(Settings, EachMeterKeepsItsOwnTarget)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.json");
    struct Case {
        const char* file;
        std::vector<double> targets, ceilings;  // of each meter
    };
    const Case cases[] = {
        {R"({"target": -23, "targetPreset": "ebuR128", "meters": ["system", "device:mic"]})", {-23, -23}, {-1, -1}},
        {R"({"target": -23, "meters": [{"source": "system"}, {"source": "device:mic"}]})", {-23, -23}, {-1, -1}},
        {R"({"target": -23, "meters": [{"source": "system"},
             {"source": "device:mic", "target": -24, "targetPreset": "atscA85"}]})", {-23, -24}, {-1, -2}},
        {R"({"target": -16, "meters": [{"source": "system"},
             {"source": "device:mic", "target": -19.5, "targetPreset": "custom", "ceiling": -3}]})", {-16, -19.5}, {-1, -3}},
        {R"({"target": -16, "meters": [{"source": "system", "target": -9},
             {"source": "device:mic", "target": "loud"}]})", {-16, -14}, {-1, -1}},  // the first's is the top level's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeSettingsFile(path, c.file);
        SettingsFile store(path);
        Settings settings(store);
        for (size_t m = 0; m < c.targets.size(); ++m) {
            EXPECT_EQ(settings.target(m), c.targets[m]) << "meter " << m;
            EXPECT_EQ(settings.ceiling(m), c.ceilings[m]) << "meter " << m;
        }
    }

    writeSettingsFile(path, R"({"target": -23, "targetPreset": "ebuR128"})");
    const SourceChoice mic = SourceChoice::device("mic"), vlc = SourceChoice::application("VLC");
    {
        SettingsFile store(path);
        Settings settings(store);
        settings.addMeter(mic);
        settings.addMeter(vlc);
        EXPECT_EQ(settings.deliveryTarget(2).preset, "ebuR128") << "the first's until it has its own";
        settings.setTarget(*Settings::presetNamed("streaming"), 1);
        settings.setCustomTarget(-20.04, -2.0, 2);
        EXPECT_EQ(settings.deliveryTarget(0).preset, "ebuR128") << "the first's untouched";
    }
    SettingsFile store(path);  // read back from the file
    Settings settings(store);
    EXPECT_EQ(settings.meters(), (std::vector<SourceChoice>{SourceChoice::systemAudio(), mic, vlc}));
    EXPECT_EQ(store.number("target"), -23.0);
    EXPECT_EQ(settings.deliveryTarget(1).preset, "streaming");
    EXPECT_EQ(settings.target(2), -20.0);
    EXPECT_EQ(settings.ceiling(2), -2.0);
    settings.removeMeter(1);
    EXPECT_EQ(settings.meters(), (std::vector<SourceChoice>{SourceChoice::systemAudio(), vlc}));
    EXPECT_EQ(settings.target(1), -20.0) << "a target goes with its meter";
    EXPECT_EQ(settings.targetPreset(1), nullptr);
    settings.setMeters({SourceChoice::systemAudio(), mic});
    EXPECT_EQ(settings.target(1), -20.0) << "a place keeps its target when only the sources are stored";
}

// The strip's place is kept in the words users' files already hold: "top" or "bottom" and the
// screen's name, read back as the place it was.
TEST(Settings, TheStripsPlaceIsKeptAsItsStoredWords)
{
    for (const StripPlace& place : {StripPlace{StripEdge::top, "HDMI-1"}, StripPlace{StripEdge::bottom, ""}}) {
        MemorySettingsStore store;
        Settings settings(store);
        settings.setStripPlace(place);
        EXPECT_EQ(store.string("stripEdge"), place.edge == StripEdge::top ? "top" : "bottom");
        EXPECT_EQ(store.string("stripScreen"), place.screen.toStdString());
        EXPECT_EQ(settings.stripPlace(), place);
    }
}
