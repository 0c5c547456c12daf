#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QMenu;
class QScreen;

namespace platform {

class ClassMethods;
class TouchBar;
class TouchBarItem;

// The system-wide bar on the Linux desktop: a borderless strip, 30 points tall, always
// on top, centred along the bottom (or the top) edge of a screen's work area, on every
// desktop, never taking the keyboard. It hosts a presented bar's item views side by side
// and, once added, the control-strip item at its right end.
//
// It follows the work area: a panel that comes, moves or goes, a new resolution, a screen
// added or removed move it at once, never over a panel. Dragged, it follows the mouse and
// settles along the nearer edge of the screen it is dropped on; a right click opens its menu.
class SystemStrip : public QWidget {
public:
    enum class Edge { bottom, top };

    // Registers in `methods` the class methods that reach the strip:
    // "presentSystemModalTouchBar:systemTrayItemIdentifier:", "minimizeSystemModalTouchBar:",
    // "addSystemTrayItem:", and "placeSystemModalTouchBarAtEdge:screen:" (an edge, "bottom" or
    // "top", and a screen's name), "setSystemModalTouchBarMovedHandler:" (told the same when
    // the user moves it) and "setSystemModalTouchBarMenu:" (what a right click opens).
    static void registerPresentation(ClassMethods& methods);
    // The strip, made on first use; it goes when the application quits.
    static SystemStrip& shared();

    ~SystemStrip() override;

    void present(TouchBar& bar);
    void minimize();
    void addTrayItem(std::shared_ptr<TouchBarItem> item);

    const TouchBar* presented() const { return bar; }

    // Stands along `edge` of the screen named `screen`; of the primary screen while there is
    // none by that name (it comes back when the screen does).
    void setPlacement(Edge edge, const std::string& screen);
    Edge edge() const { return placedEdge; }
    // The screen it stands on now.
    QScreen* placedScreen() const;
    // Told the edge and the screen's name when the user has moved it.
    void setMovedHandler(std::function<void(Edge edge, const std::string& screen)> handler);
    void setMenu(QMenu* menu);

    static std::string edgeName(Edge edge);
    static Edge edgeNamed(const std::string& name);  // bottom for anything but "top"

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SystemStrip();
    void rebuild();
    void releaseViews();
    void place();
    // Places it again once the events of a change have all come (a screen going sends several).
    void placeSoon();
    void watch(QScreen* screen);

    QHBoxLayout* row;
    TouchBar* bar = nullptr;
    std::vector<std::shared_ptr<TouchBarItem>> shownItems;
    std::shared_ptr<TouchBarItem> trayItem;
    Edge placedEdge = Edge::bottom;
    QString screenName;  // empty: the primary screen
    std::function<void(Edge, const std::string&)> moved;
    QPointer<QMenu> menu;
    QPoint grabbedAt;  // where in the strip the mouse took it, while a left button is down
    bool pressed = false;
    bool dragging = false;
    bool placing = false;  // a placement is due
};

}  // namespace platform
