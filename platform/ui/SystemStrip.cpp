#include "platform/ui/SystemStrip.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "platform/ui/ClassMethods.h"
#include "platform/ui/TouchBar.h"

namespace platform {

namespace {

constexpr int stripHeight = 30;
constexpr int dragThreshold = 3;  // points the mouse moves before a press becomes a drag

QPointer<SystemStrip>& instance()
{
    static QPointer<SystemStrip> strip;
    return strip;
}

}  // namespace

void SystemStrip::registerPresentation(ClassMethods& methods)
{
    methods.add<TouchBar*, const std::string&>(touchBarClass, "presentSystemModalTouchBar:systemTrayItemIdentifier:",
                                               [](TouchBar* bar, const std::string&) {
                                                   if (bar)
                                                       shared().present(*bar);
                                               });
    methods.add<TouchBar*>(touchBarClass, "minimizeSystemModalTouchBar:", [](TouchBar*) { shared().minimize(); });
    methods.add<std::shared_ptr<TouchBarItem>>(touchBarItemClass, "addSystemTrayItem:",
                                               [](std::shared_ptr<TouchBarItem> item) { shared().addTrayItem(item); });
    methods.add<const std::string&, const std::string&>(
        touchBarClass, "placeSystemModalTouchBarAtEdge:screen:",
        [](const std::string& edge, const std::string& screen) { shared().setPlacement(edgeNamed(edge), screen); });
    methods.add<std::function<void(const std::string&, const std::string&)>>(
        touchBarClass, "setSystemModalTouchBarMovedHandler:",
        [](std::function<void(const std::string&, const std::string&)> handler) {
            if (!handler) {
                shared().setMovedHandler({});
                return;
            }
            shared().setMovedHandler(
                [handler](Edge edge, const std::string& screen) { handler(edgeName(edge), screen); });
        });
    methods.add<QMenu*>(touchBarClass, "setSystemModalTouchBarMenu:", [](QMenu* menu) { shared().setMenu(menu); });
}

std::string SystemStrip::edgeName(Edge edge)
{
    return edge == Edge::top ? "top" : "bottom";
}

SystemStrip::Edge SystemStrip::edgeNamed(const std::string& name)
{
    return name == "top" ? Edge::top : Edge::bottom;
}

SystemStrip& SystemStrip::shared()
{
    QPointer<SystemStrip>& strip = instance();
    if (!strip) {
        strip = new SystemStrip;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, strip.data(),
                         [] { delete instance().data(); });
    }
    return *strip;
}

SystemStrip::SystemStrip()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint),
      row(new QHBoxLayout(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);  // above windows, on every desktop, out of the task bar
    setWindowTitle("Sonvale strip");
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    setFixedHeight(stripHeight);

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

void SystemStrip::watch(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { placeSoon(); });
    connect(screen, &QScreen::geometryChanged, this, [this] { placeSoon(); });
}

void SystemStrip::placeSoon()
{
    if (placing)
        return;
    placing = true;
    QTimer::singleShot(0, this, [this] {
        placing = false;
        if (isVisible() && !dragging)
            place();
    });
}

SystemStrip::~SystemStrip()
{
    releaseViews();
    if (trayItem && trayItem->view())
        trayItem->view()->setParent(nullptr);
}

// The hosted views belong to their items and their makers, not to the strip.
void SystemStrip::releaseViews()
{
    for (const auto& item : shownItems)
        if (QWidget* view = item->view())
            view->setParent(nullptr);
}

void SystemStrip::present(TouchBar& presentedBar)
{
    bar = &presentedBar;
    rebuild();
    show();
    raise();
}

void SystemStrip::minimize()
{
    hide();
    // The presentation ends here: the bar's owner may go before the next one begins.
    while (QLayoutItem* old = row->takeAt(0))
        delete old;
    releaseViews();
    shownItems.clear();
    bar = nullptr;
}

void SystemStrip::addTrayItem(std::shared_ptr<TouchBarItem> item)
{
    trayItem = std::move(item);
    rebuild();
}

void SystemStrip::rebuild()
{
    while (QLayoutItem* old = row->takeAt(0))
        delete old;  // the layout entry, not the view
    releaseViews();
    shownItems = bar ? bar->items() : std::vector<std::shared_ptr<TouchBarItem>>();
    for (const auto& item : shownItems)
        if (QWidget* view = item->view())
            row->addWidget(view);
    row->addStretch(1);
    if (trayItem && trayItem->view())
        row->addWidget(trayItem->view());
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* view = row->itemAt(i)->widget())
            view->show();
    place();
}

QScreen* SystemStrip::placedScreen() const
{
    if (!screenName.isEmpty())
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == screenName)
                return screen;
    return QGuiApplication::primaryScreen();
}

void SystemStrip::setPlacement(Edge edge, const std::string& screen)
{
    placedEdge = edge;
    screenName = QString::fromStdString(screen);
    if (isVisible())
        place();
}

void SystemStrip::setMovedHandler(std::function<void(Edge, const std::string&)> handler)
{
    moved = std::move(handler);
}

void SystemStrip::setMenu(QMenu* stripMenu)
{
    menu = stripMenu;
}

void SystemStrip::place()
{
    adjustSize();
    const QScreen* screen = placedScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    resize(std::min(std::max(width(), sizeHint().width()), area.width()), stripHeight);
    const int top = placedEdge == Edge::top ? area.top() : area.bottom() + 1 - stripHeight;
    // Centred; a screen narrower than the strip's views has it from its left edge.
    move(area.left() + std::max(0, (area.width() - width()) / 2), top);
}

// ---- Moved by the mouse ---------------------------------------------------------------------
// A press on the strip or on a view that leaves the mouse to it (its buttons do not) takes
// it; past a few points it follows the mouse, and on release it settles along the nearer
// edge of the screen under the mouse.

void SystemStrip::mousePressEvent(QMouseEvent* event)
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

void SystemStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!dragging && (at - pos() - grabbedAt).manhattanLength() <= dragThreshold)
        return;
    dragging = true;
    move(at - grabbedAt);
}

void SystemStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    pressed = false;
    if (!dragging)
        return;
    dragging = false;
    const QPoint at = event->globalPosition().toPoint();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = placedScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    placedEdge = at.y() < area.center().y() ? Edge::top : Edge::bottom;
    screenName = screen->name();
    place();
    if (moved)
        moved(placedEdge, screenName.toStdString());
}

void SystemStrip::hideEvent(QHideEvent* event)
{
    // Hidden mid-drag, it never hears the release: the next show places it as it should.
    pressed = false;
    dragging = false;
    QWidget::hideEvent(event);
}

void SystemStrip::contextMenuEvent(QContextMenuEvent* event)
{
    if (!menu)
        return;
    event->accept();
    menu->popup(event->globalPos());
}

}  // namespace platform
