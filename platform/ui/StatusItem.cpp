#include "platform/ui/StatusItem.h"

#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

// A dark rounded badge with the reading in white: legible on a light panel and a dark one.
QIcon readingIcon(const std::string& text)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2.0));  // an edge that shows on a dark panel too
    painter.setBrush(QColor(28, 28, 30));
    painter.drawRoundedRect(QRectF(pixmap.rect()).adjusted(1, 9, -1, -9), 12, 12);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(text.size() > 3 ? 30 : 36);  // four characters ("-100") a little smaller
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromStdString(text));
    return QIcon(pixmap);
}

}  // namespace

StatusItem::StatusItem() : tray(std::make_unique<QSystemTrayIcon>())
{
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && onClick)
            onClick();
    });
    tray->setIcon(readingIcon(iconText(title_)));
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
        tray->setToolTip(QString::fromStdString(toolTip()));
    if (iconChanges)
        tray->setIcon(readingIcon(iconText(title)));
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
    tray->setToolTip(QString::fromStdString(this->toolTip()));
}

void StatusItem::setMenu(QMenu* menu)
{
    menu_ = menu;
    tray->setContextMenu(menu);
}

std::string StatusItem::iconText(const std::string& title)
{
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
