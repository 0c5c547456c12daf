#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;

namespace platform {

class ClassMethods;
class TouchBar;
class TouchBarItem;

// The system-wide bar on the Linux desktop: a borderless strip, 30 points tall, always
// on top at the bottom centre of the primary screen, on every desktop where the window
// manager allows, never taking the keyboard. It hosts a presented bar's item views side
// by side and, once added, the control-strip item at its right end.
class SystemStrip : public QWidget {
public:
    // Registers in `methods` the presenting, minimising and tray-item class methods that reach
    // the strip ("presentSystemModalTouchBar:systemTrayItemIdentifier:",
    // "minimizeSystemModalTouchBar:", "addSystemTrayItem:").
    static void registerPresentation(ClassMethods& methods);
    // The strip, made on first use; it goes when the application quits.
    static SystemStrip& shared();

    ~SystemStrip() override;

    void present(TouchBar& bar);
    void minimize();
    void addTrayItem(std::shared_ptr<TouchBarItem> item);

    const TouchBar* presented() const { return bar; }

private:
    SystemStrip();
    void rebuild();
    void releaseViews();
    void place();

    QHBoxLayout* row;
    TouchBar* bar = nullptr;
    std::vector<std::shared_ptr<TouchBarItem>> shownItems;
    std::shared_ptr<TouchBarItem> trayItem;
};

}  // namespace platform
