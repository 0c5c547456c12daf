#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/FontSpec.h"

class QIcon;
class QMenu;
class QString;
class QSystemTrayIcon;

namespace platform {

// The meter's item in the desktop's status area (the system tray): a title, shown as the
// icon's large whole-number reading and in full as its tooltip unless a tooltip of its own is
// set; a menu; a click action.
// Without a system tray it keeps its state and shows nothing.
class StatusItem {
public:
    StatusItem();
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // The text shown when the pointer rests on the icon: the one set, or "Sonvale: " and the
    // title while none is (an empty one goes back to that). Shown as plain text, whatever it holds.
    std::string toolTip() const;
    void setToolTip(const std::string& toolTip);
    // The tooltip as the tray is given it to show.
    QString trayToolTip() const;
    const FontSpec& font() const { return font_; }
    void setFont(const FontSpec& font) { font_ = font; }
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }
    std::function<void()> onClick;

    // What the icon shows for a title: its reading rounded to a whole number ("-15" for
    // "-14.6 LUFS", "0" for "-0.4 LUFS"), or "–" when it carries none; "--" stays as it is. A
    // title that writes its sign ("+1.2 LU", a reading above a target) keeps it where the
    // number is not 0.
    static std::string iconText(const std::string& title);
    // A title that says there is no reading now, nor one to come until the meter has audio again.
    static constexpr const char* noReading = "--";
    // The icon for such a text: the text in white on a dark badge, or a red one while an
    // alarm is raised, 64 × 64 pixels.
    static QIcon icon(const std::string& text, bool alarm = false);
    // An alarm is raised: the badge turns red.
    void setAlarm(bool alarm);
    bool alarm() const { return alarm_; }

private:
    std::string title_;
    std::string toolTip_;
    FontSpec font_;
    QMenu* menu_ = nullptr;
    bool alarm_ = false;
    std::unique_ptr<QSystemTrayIcon> tray;
};

}  // namespace platform
