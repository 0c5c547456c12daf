/*
 * Gives a top-level window a remembered place, a switch to stay on top, dragging by its content
 * and a callback when its visibility may have changed. Moves and resizes while visible restart a
 * short timer, and its end writes the geometry to the settings store; the destructor writes what
 * is still pending. The store is kept by address, so it must outlive the window, and
 * setFrameAutosaveName has to come before restoreFrame, which otherwise returns false.
 */
#include "platform/desktop/Window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/desktop/WindowManager.h"
#include "platform/files/SettingsStore.h"

namespace platform {

Window::Window(QSize contentSize) : QWidget(nullptr, Qt::Window)
{
    resize(contentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    saveSoon.setSingleShot(true);
    // Each start begins the wait again, so a drag is written once: changes at 0, 100 and 300 ms
    // give one save at 700 ms.
    saveSoon.setInterval(400);
    connect(&saveSoon, &QTimer::timeout, this, [this] { saveFrame(); });
}

Window::~Window()
{
    // An active timer means a change not yet written, which would be lost with the window.
    if (saveSoon.isActive())
        saveFrame();
}

void Window::setContentView(QWidget* content)
{
    layout()->addWidget(content);
}

void Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showOnAllDesktops(*this);  // every show: a window manager forgets it when the window is hidden
    if (onShownChanged)
        onShownChanged();
}

void Window::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (onShownChanged)
        onShownChanged();
}

void Window::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising and restoring can come as a state change without a show or hide event.
    if (event->type() == QEvent::WindowStateChange && onShownChanged)
        onShownChanged();
}

void Window::setFloating(bool floating)
{
    if (isFloating() == floating)
        return;
    // Told to the window as it is, not by making it anew (which setWindowFlag does, hiding it
    // and losing what the window manager keeps for it, such as its place on every desktop).
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, floating);
    overrideWindowFlags(flags);
    // overrideWindowFlags changes only the widget's record, so a native window that already exists
    // is told separately.
    if (QWindow* handle = windowHandle())
        handle->setFlags(flags);
    keepAbove(*this, floating);
}

bool Window::isFloating() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void Window::setFrameAutosaveName(const std::string& name, SettingsStore& store)
{
    autosaveName = name;
    autosaveStore = &store;
}

// False without a store, a saved value or geometry Qt accepts, so the caller can place the window
// itself.
bool Window::restoreFrame()
{
    if (!autosaveStore)
        return false;
    const std::optional<std::string> saved = autosaveStore->string(autosaveName);
    if (!saved)
        return false;
    return restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
}

void Window::saveFrame()
{
    if (!autosaveStore)
        return;
    autosaveStore->setObject(autosaveName, saveGeometry().toBase64().toStdString());
}

void Window::center()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame counts the title bar and borders: a 400 × 300 frame in a free area of 1920 × 1040
    // at the origin goes to (760, 370).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void Window::makeKeyAndOrderFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

bool Window::isOnScreen() const
{
    const QWindow* handle = windowHandle();
    // A minimised or fully covered window can still be visible to Qt, hence the further tests.
    return isVisible() && !isMinimized() && handle && handle->isExposed();
}

void Window::setMovableByBackground(QWidget* area)
{
    dragArea = area;
    area->installEventFilter(this);
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dragArea) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            pressed = mouse->button() == Qt::LeftButton;
            pressedAt = mouse->globalPosition().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressed = false;
        } else if (event->type() == QEvent::MouseMove && pressed) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A small slip stays a click: 2 right and 1 down makes 3, while 2 and 2 makes 4 and
            // starts the move.
            if ((mouse->globalPosition().toPoint() - pressedAt).manhattanLength() > 3) {
                pressed = false;
                // The window manager moves it; where it cannot, follow the mouse ourselves.
                if (!windowHandle() || !windowHandle()->startSystemMove())
                    move(pos() + mouse->globalPosition().toPoint() - pressedAt);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Geometry set before the window is shown, as by restoreFrame, is not written back.
    if (isVisible())
        saveSoon.start();
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        saveSoon.start();
}

}  // namespace platform
