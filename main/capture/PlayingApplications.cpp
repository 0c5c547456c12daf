#include "capture/PlayingApplications.h"

#include <QString>

#include <algorithm>
#include <map>
#include <set>

#include "Views/ForeignText.h"

namespace {

constexpr int longestMedia = 40;  // characters of a title shown in the menu

// The title of an application playing `media` (empty: nothing that tells more than its name).
void entitle(PlayingApplication& application, const std::string& media)
{
    application.media = media;
    application.title = foreignText(application.name);
    if (!media.empty())
        application.title += " \u2014 " + foreignText(media, longestMedia);
    application.cut = cutShort(application.name) || cutShort(media, longestMedia);
}

}  // namespace

std::vector<PlayingApplication> playingApplications(const std::vector<platform::SinkInput>& streams,
                                                    const std::string& chosen)
{
    struct Seen {
        int streams = 0;
        std::set<std::string> media;  // those that say more than the name
    };
    std::map<std::string, Seen> seen;
    for (const platform::SinkInput& stream : streams) {
        Seen& application = seen[stream.application];
        application.streams += 1;
        const std::string media = QString::fromStdString(stream.media).simplified().toStdString();
        if (!media.empty() && media != stream.application)
            application.media.insert(media);
    }

    std::vector<PlayingApplication> listed;
    for (const auto& [name, application] : seen) {
        PlayingApplication entry{name, {}, {}, false};
        entitle(entry, application.media.size() == 1 ? *application.media.begin() : std::string());
        if (application.media.size() > 1)
            entry.title += " \u2014 " + std::to_string(application.streams) + " streams";
        listed.push_back(std::move(entry));
    }
    if (!chosen.empty() && !seen.count(chosen)) {
        PlayingApplication entry{chosen, {}, {}, false};
        entitle(entry, {});
        entry.title += " \u2014 not playing";
        listed.push_back(std::move(entry));
    }
    std::stable_sort(listed.begin(), listed.end(), [](const PlayingApplication& a, const PlayingApplication& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    return listed;
}
