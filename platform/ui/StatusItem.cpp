#include "platform/ui/StatusItem.h"

#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

QIcon readingIcon(const std::string& text)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(text.size() > 3 ? 30 : 40);  // "-14" large; "-23" and "–" larger still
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
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray->show();
}

StatusItem::~StatusItem() = default;

void StatusItem::setTitle(const std::string& title)
{
    const bool iconChanges = iconText(title) != iconText(title_);
    title_ = title;
    tray->setToolTip(QString::fromStdString("Sonvale: " + title));
    if (iconChanges)
        tray->setIcon(readingIcon(iconText(title)));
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
    const long whole = std::lround(std::trunc(value));
    return std::to_string(whole);
}

}  // namespace platform
