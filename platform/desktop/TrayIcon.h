#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

#include "platform/desktop/Rgba.h"

class QIcon;
class QMenu;
class QPainter;
class QRectF;
class QString;
class QSystemTrayIcon;
class QWidget;

namespace platform {

// The meter's icon in the desktop's system tray (QSystemTrayIcon: a StatusNotifierItem where
// the desktop hosts them, else an XEmbed tray icon): a short text in white on a rounded badge
// of a colour, a tooltip, a menu. It paints what it is given and decides nothing.
// Without a system tray it keeps what it was given and shows nothing; a tray that comes later
// (a panel started after the meter, or restarted) gets the icon.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // The badge's shape: a rounded rectangle this many times as wide as it is tall.
    static constexpr double badgeAspect = 4.0 / 3.0;

    TrayIcon();
    ~TrayIcon() override;

    // Shows `text` on a badge of `fill`, and `toolTip` as plain text, whatever it holds.
    void show(const std::string& text, const Rgba& fill, const std::string& toolTip);
    const std::string& text() const { return shownText; }
    const Rgba& fill() const { return shownFill; }
    const std::string& toolTip() const { return shownToolTip; }
    // The tooltip as the tray is given it to show.
    QString trayToolTip() const;
    void setMenu(QMenu* menu);
    QMenu* menu() const { return shownMenu; }

    // The badge as an icon that paints itself at whatever size the tray asks for, so that it
    // fills a large tray as well as a small one.
    static QIcon icon(const std::string& text, const Rgba& fill);
    // The badge in `area`: as large a rounded rectangle of badgeAspect as fits, centred, the text
    // as large as fits inside it with a margin, so that its sign stays on the badge at any size.
    static void paintBadge(QPainter& painter, const QRectF& area, const QString& text, const Rgba& fill);

signals:
    // A left click on the icon.
    void clicked();

private:
    // An XEmbed tray sizes its icons by the width they ask for, square by default: the icon's
    // window asks for the badge's width at the height the tray gives it.
    void widenEmbeddedIcon();
    void askForBadgeWidth();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string shownText;
    Rgba shownFill = Rgba::grey(0.11);
    std::string shownToolTip;
    QMenu* shownMenu = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray;
    QPointer<QWidget> embedded;  // the XEmbed icon's window, once there is one
    QElapsedTimer lookedFor;     // since it was last looked for
};

}  // namespace platform
