/*
 * Checks how playingApplications() turns playback streams into one entry per application, sorted
 * by name, and how it words the titles. A media name that says nothing beyond the application's
 * name is left out; a single distinct one follows the name after a dash, and several give way to a
 * number of streams. The chosen application keeps its entry even when it has no stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/PlayingApplications.h"

// The Audio Source menu's applications, made from the playback streams the server lists.
namespace {

// The counter gives each stream a number of its own, so two streams of one application stay
// distinct. The last field takes the opposite of playing.
platform::SinkInput stream(const std::string& application, const std::string& media, bool playing = true)
{
    static uint32_t next = 100;
    return {next++, application, media, 7, !playing};
}

}  // namespace

TEST(PlayingApplications, OneEntryPerApplicationByNameWithWhatItPlaysWhereThatTellsMore)
{
    const std::string longTitle = "A very long title of a video that goes on and on, well past the menu";
    struct Case {
        const char* what;
        std::vector<platform::SinkInput> streams;
        // Empty when no application is chosen.
        std::string chosen;
        std::vector<std::string> names;
        std::vector<std::string> titles;
    };
    // Media names are compared with runs of spaces collapsed and the ends trimmed, so "Lo-fi
    // beats " equals "Lo-fi beats". The number in a title counts streams, not titles: two titles
    // and one empty name give 3. A paused stream still counts, and "not playing" appears only
    // without a stream. Sorting by bytes would put Zoom before audacious. The last row has 42
    // characters of two bytes each in UTF-8; 39 are kept, where a cut after 39 bytes would split
    // one.
    const Case cases[] = {
        {"nothing plays", {}, "", {}, {}},
        {"one stream", {stream("Firefox", "Lo-fi beats")}, "", {"Firefox"}, {"Firefox \u2014 Lo-fi beats"}},
        {"no media name", {stream("mpv", "")}, "", {"mpv"}, {"mpv"}},
        {"a media name that is the name", {stream("Rhythmbox", "Rhythmbox")}, "", {"Rhythmbox"}, {"Rhythmbox"}},
        {"a media name of spaces", {stream("mpv", "  \t ")}, "", {"mpv"}, {"mpv"}},
        {"two streams, one title", {stream("Firefox", "Lo-fi beats"), stream("Firefox", "Lo-fi  beats ")}, "",
         {"Firefox"}, {"Firefox \u2014 Lo-fi beats"}},
        {"three streams, two titles",
         {stream("Firefox", "Lo-fi beats"), stream("Firefox", "Meeting"), stream("Firefox", "")}, "", {"Firefox"},
         {"Firefox \u2014 3 streams"}},
        {"a long title", {stream("Firefox", longTitle)}, "", {"Firefox"},
         {"Firefox \u2014 A very long title of a video that goes\u2026"}},  // cut after 39 characters, its last space dropped
        {"a paused one too", {stream("Audacity", "Take 3", false)}, "", {"Audacity"}, {"Audacity \u2014 Take 3"}},
        {"by name, regardless of case",
         {stream("mpv", ""), stream("Firefox", ""), stream("audacious", ""), stream("Zoom", "")}, "",
         {"audacious", "Firefox", "mpv", "Zoom"}, {"audacious", "Firefox", "mpv", "Zoom"}},
        {"the chosen one, not playing", {stream("mpv", "")}, "Firefox", {"Firefox", "mpv"},
         {"Firefox \u2014 not playing", "mpv"}},
        {"the chosen one, playing", {stream("Firefox", "")}, "Firefox", {"Firefox"}, {"Firefox"}},
        {"titles cut at a character", {stream("Player", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                        "\u00e9\u00e9")},
         "", {"Player"},
         {"Player \u2014 \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
          "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
          "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        std::vector<std::string> titles;
        // Both lists are filled in the order returned, so comparing them also checks the sorting
        // and that no application appears twice.
        for (const PlayingApplication& application : playingApplications(c.streams, c.chosen)) {
            names.push_back(application.name);
            titles.push_back(application.title);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(titles, c.titles);
    }
}
