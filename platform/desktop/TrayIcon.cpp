#include "platform/desktop/TrayIcon.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/desktop/PlainText.h"

namespace platform {

namespace {

QColor colourOf(const Rgba& c)
{
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            static_cast<float>(c.a));
}

// Paints the badge into whatever rectangle it is given: a tray asks for the size it has.
class BadgeEngine : public QIconEngine {
public:
    BadgeEngine(QString text, Rgba fill) : text(std::move(text)), fill(fill) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        TrayIcon::paintBadge(*painter, rect, text, fill);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // For a StatusNotifierItem host, which is sent pixmaps of these sizes to choose from.
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }
    QIconEngine* clone() const override { return new BadgeEngine(text, fill); }
    QString key() const override { return "sonvale-badge"; }

private:
    QString text;
    Rgba fill;
};

constexpr const char* embeddedIconName = "QSystemTrayIconSys";  // Qt's XEmbed icon window

}  // namespace

void TrayIcon::paintBadge(QPainter& painter, const QRectF& area, const QString& text, const Rgba& fill)
{
    const double width = std::min(area.width(), area.height() * badgeAspect);
    const double height = width / badgeAspect;
    const QRectF badge(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
    const double edge = std::max(1.0, height / 23.0);  // an edge that shows on a dark panel too
    const QRectF inside = badge.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 90), edge));
    painter.setBrush(colourOf(fill));
    const double radius = height * 0.26;
    painter.drawRoundedRect(inside, radius, radius);
    // The text as large as fits inside a margin of the badge's own proportions.
    const QRectF room = badge.adjusted(width * 0.11, height * 0.07, -width * 0.11, -height * 0.07);
    QFont font = painter.font();
    font.setBold(true);
    for (double size = room.height(); size >= 4.0; size -= std::max(0.5, size / 20)) {
        font.setPixelSize(std::max(1, static_cast<int>(size)));
        const QFontMetricsF metrics(font);
        if (std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).width()) <= room.width() &&
            metrics.tightBoundingRect(text).height() <= room.height())
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(room, Qt::AlignCenter, text);
    painter.restore();
}

QIcon TrayIcon::icon(const std::string& text, const Rgba& fill)
{
    return QIcon(new BadgeEngine(QString::fromStdString(text), fill));
}

TrayIcon::TrayIcon() : tray(std::make_unique<QSystemTrayIcon>())
{
    connect(tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
    tray->setIcon(icon(shownText, shownFill));
    // Shown whether or not a tray exists now: Qt puts the icon into a tray that appears later.
    tray->show();
    widenEmbeddedIcon();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show(const std::string& text, const Rgba& fill, const std::string& toolTip)
{
    if (text != shownText || !(fill == shownFill)) {
        shownText = text;
        shownFill = fill;
        tray->setIcon(icon(text, fill));
    }
    if (toolTip != shownToolTip) {
        shownToolTip = toolTip;
        tray->setToolTip(plainText(QString::fromStdString(toolTip)));
    }
    widenEmbeddedIcon();
}

QString TrayIcon::trayToolTip() const
{
    return tray->toolTip();
}

void TrayIcon::setMenu(QMenu* menu)
{
    shownMenu = menu;
    tray->setContextMenu(menu);
}

// Qt's XEmbed icon window asks for 22 × 22 pixels, and a tray keeps that width however tall it
// is: in a 48-pixel tray the badge stayed 22 pixels wide. Told the height it was given, it asks
// for the badge's width at that height. The window is made anew when a tray comes or goes, so
// while there is none it is looked for as the badge is shown, once a second at most (the refresh
// shows it up to sixty times a second, and the look goes through every widget).
void TrayIcon::widenEmbeddedIcon()
{
    if (embedded || (lookedFor.isValid() && lookedFor.elapsed() < 1000))
        return;
    lookedFor.start();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == embeddedIconName) {
            embedded = top;
            top->installEventFilter(this);
            askForBadgeWidth();  // the tray may have given it its height already
            return;
        }
}

void TrayIcon::askForBadgeWidth()
{
    const int wanted = static_cast<int>(std::lround(embedded->height() * badgeAspect));
    if (embedded->minimumWidth() != wanted)
        embedded->setMinimumWidth(wanted);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == embedded && event->type() == QEvent::Resize)
        askForBadgeWidth();
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
