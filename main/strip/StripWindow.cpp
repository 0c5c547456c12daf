#include "strip/StripWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "Views/Readings.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "strip/StripReadout.h"

namespace {

constexpr int dragThreshold = 3;  // pixels the mouse moves before a press becomes a drag

// A dark rounded button with a white glyph, that never takes the keyboard.
QPushButton* stripButton(const QString& glyph, const QString& toolTip, QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setStyleSheet("QPushButton { background-color: rgb(64, 64, 64); color: white; border: none;"
                          " border-radius: 6px; padding: 0 12px; }");
    return button;
}

}  // namespace

StripWindow::StripWindow(std::shared_ptr<MeterEngine> meter)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                  Qt::BypassWindowManagerHint),
      wave(new WaveformView(std::move(meter), true, this)), readings(new StripReadout(this)),
      reset(stripButton(QString::fromUtf8("\u21BA"), tr("Reset Integrated / Peak (Ctrl+R)"), this)),
      hider(stripButton(QString::fromUtf8("\u2715"),
                        tr("Hide the strip (Meter \u25B8 Meter Strip over All Apps shows it again)"), this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);  // above windows, on every desktop, out of the task bar
    setWindowTitle(tr("Sonvale strip"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    setFixedHeight(StripPlacement::height);

    wave->seconds = waveformSeconds;
    wave->setFixedSize(330, StripPlacement::height);
    readings->setFixedSize(StripReadout::preferredWidth, StripPlacement::height);
    connect(readings, &StripReadout::alarmsSeen, this, &StripWindow::alarmsSeen);
    connect(reset, &QPushButton::clicked, this, &StripWindow::resetClicked);
    connect(hider, &QPushButton::clicked, this, &StripWindow::hideClicked);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(wave);
    row->addWidget(readings);
    row->addWidget(reset);
    row->addStretch(1);
    row->addWidget(hider);

    // The work area changes with the panels, the resolution and the screens.
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        placeSoon();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { placeSoon(); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { placeSoon(); });
}

StripWindow::~StripWindow() = default;

void StripWindow::watch(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { placeSoon(); });
    connect(screen, &QScreen::geometryChanged, this, [this] { placeSoon(); });
}

void StripWindow::placeSoon()
{
    if (placing)
        return;
    placing = true;
    QTimer::singleShot(0, this, [this] {
        placing = false;
        if (isVisible() && !dragging)
            placeNow();
    });
}

std::vector<StripScreen> StripWindow::screens()
{
    std::vector<StripScreen> all;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        all.push_back({primary->name(), primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            all.push_back({screen->name(), screen->geometry(), screen->availableGeometry()});
    return all;
}

QScreen* StripWindow::placedScreen() const
{
    const std::vector<StripScreen> all = screens();
    const StripScreen* chosen = StripPlacement::screenOf(all, placed.screen);
    if (!chosen)
        return nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == chosen->name)
            return screen;
    return QGuiApplication::primaryScreen();
}

void StripWindow::setPlace(const StripPlace& place)
{
    placed = place;
    if (isVisible())
        placeNow();
}

void StripWindow::setMenu(QMenu* stripMenu)
{
    menu = stripMenu;
}

void StripWindow::placeNow()
{
    if (const std::optional<QRect> where = StripPlacement::rectangle(screens(), placed, sizeHint().width()))
        setGeometry(*where);
}

bool StripWindow::refresh(double now, double slack, const Readings& shown, std::span<const Readings> others)
{
    if (!isVisible() || now - refreshedAt < frameInterval - slack)
        return false;
    refreshedAt = now;
    readings->setReadings(shown);
    readings->setOthers(others);
    return wave->refresh();
}

void StripWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeNow();
    raise();
}

// ---- Moved by the mouse ---------------------------------------------------------------------
// A press on the strip or on a view that leaves the mouse to it (its buttons do not) takes
// it; past a few pixels it follows the mouse, and on release it settles where StripPlacement
// says a drop there goes.

void StripWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed = true;
    dragging = false;
    grabbedAt = event->globalPosition().toPoint() - pos();
    event->accept();
}

void StripWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!dragging && (at - pos() - grabbedAt).manhattanLength() <= dragThreshold)
        return;
    dragging = true;
    move(at - grabbedAt);
}

void StripWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    pressed = false;
    if (!dragging)
        return;
    dragging = false;
    placed = StripPlacement::dropped(screens(), event->globalPosition().toPoint(), placed);
    placeNow();
    emit moved(placed.edge, placed.screen);
}

void StripWindow::hideEvent(QHideEvent* event)
{
    // Hidden mid-drag, it never hears the release: the next show places it as it should.
    pressed = false;
    dragging = false;
    QWidget::hideEvent(event);
}

void StripWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menu)
        return;
    event->accept();
    menu->popup(event->globalPos());
}
