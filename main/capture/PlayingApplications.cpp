#include "capture/PlayingApplications.h"

#include <QString>

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr int longestMedia = 40;  // characters of a title shown in the menu

// A media name cut to a menu's width, at a character, not a byte.
std::string shortened(const std::string& media)
{
    const QString text = QString::fromStdString(media).simplified();
    if (text.size() <= longestMedia)
        return text.toStdString();
    return text.left(longestMedia - 1).trimmed().toStdString() + "\u2026";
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
        std::string title = name;
        if (application.media.size() == 1)
            title += " \u2014 " + shortened(*application.media.begin());
        else if (application.media.size() > 1)
            title += " \u2014 " + std::to_string(application.streams) + " streams";
        listed.push_back({name, title});
    }
    if (!chosen.empty() && !seen.count(chosen))
        listed.push_back({chosen, chosen + " \u2014 not playing"});
    std::stable_sort(listed.begin(), listed.end(), [](const PlayingApplication& a, const PlayingApplication& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    return listed;
}
