#include "platform/ui/StatusItem.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/PlainText.h"

namespace platform {

// A dark rounded badge with the reading in white: legible on a light panel and a dark one. The
// reading is made as large as fits inside the badge with a margin, so that its sign stays on
// the badge however small the panel draws the icon.
QIcon StatusItem::icon(const std::string& text, bool alarm)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2.0));  // an edge that shows on a dark panel too
    painter.setBrush(alarm ? QColor(215, 38, 30) : QColor(28, 28, 30));
    const QRectF badge = QRectF(pixmap.rect()).adjusted(1, 9, -1, -9);
    painter.drawRoundedRect(badge, 12, 12);
    const QRectF room = badge.adjusted(7, 3, -7, -3);
    const QString reading = QString::fromStdString(text);
    QFont font = painter.font();
    font.setBold(true);
    for (int size = 36; size >= 8; size -= 2) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        if (std::max(metrics.horizontalAdvance(reading), metrics.tightBoundingRect(reading).width()) <= room.width())
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(room, Qt::AlignCenter, reading);
    return QIcon(pixmap);
}

StatusItem::StatusItem() : tray(std::make_unique<QSystemTrayIcon>())
{
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && onClick)
            onClick();
    });
    tray->setIcon(icon(iconText(title_), alarm_));
    // Shown whether or not a tray exists now: Qt puts the icon into a tray that appears later
    // (a panel started after the meter, or restarted).
    tray->show();
}

StatusItem::~StatusItem() = default;

void StatusItem::setTitle(const std::string& title)
{
    if (title == title_)
        return;
    const bool iconChanges = iconText(title) != iconText(title_);
    title_ = title;
    if (toolTip_.empty())
        tray->setToolTip(plainText(QString::fromStdString(toolTip())));
    if (iconChanges)
        tray->setIcon(icon(iconText(title), alarm_));
}

void StatusItem::setAlarm(bool alarm)
{
    if (alarm == alarm_)
        return;
    alarm_ = alarm;
    tray->setIcon(icon(iconText(title_), alarm_));
}

std::string StatusItem::toolTip() const
{
    return toolTip_.empty() ? "Sonvale: " + title_ : toolTip_;
}

void StatusItem::setToolTip(const std::string& toolTip)
{
    if (toolTip == toolTip_)
        return;
    toolTip_ = toolTip;
    tray->setToolTip(plainText(QString::fromStdString(this->toolTip())));
}

QString StatusItem::trayToolTip() const
{
    return tray->toolTip();
}

void StatusItem::setMenu(QMenu* menu)
{
    menu_ = menu;
    tray->setContextMenu(menu);
}

std::string StatusItem::iconText(const std::string& title)
{
    if (title == noReading)
        return title;
    const char* start = title.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return "\u2013";
    // Rounded as every reading is (to nearest, ties to even, as printf does); never "-0".
    const double whole = std::nearbyint(value);
    const std::string sign = title.front() == '+' && whole > 0.0 ? "+" : "";
    return sign + std::to_string(static_cast<long long>(whole == 0.0 ? 0.0 : whole));
}

}  // namespace platform
