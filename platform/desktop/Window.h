#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace platform {

class SettingsStore;

// A top-level window as the meter uses it: a content view filling it, a level (floating
// above other windows, or normal), on every desktop where the window manager offers it, its
// frame saved under an autosave name in the defaults
// store whenever it moves or resizes, draggable by a background area, and kept (only
// hidden) when closed.
class Window : public QWidget {
public:
    explicit Window(QSize contentSize);
    ~Window() override;

    void setContentView(QWidget* content);
    void setFloating(bool floating);
    bool isFloating() const;
    // Saves the frame under `name` from now on.
    // The frame is kept in `store` under `name`.
    void setFrameAutosaveName(const std::string& name, SettingsStore& store);
    // The frame saved under the autosave name; false when none could be restored.
    bool restoreFrame();
    void center();
    void makeKeyAndOrderFront();
    // Visible, not minimised, and at least partly exposed on screen.
    bool isOnScreen() const;
    // Pressing and dragging in `area` moves the window; clicks in it still reach it.
    void setMovableByBackground(QWidget* area);

    // Told when the window is shown, hidden, minimised or restored.
    std::function<void()> onShownChanged;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void saveFrame();

    std::string autosaveName;
    SettingsStore* autosaveStore = nullptr;
    QTimer saveSoon;  // a drag moves the window many times a second: save once it rests
    QWidget* dragArea = nullptr;
    QPoint pressedAt;
    bool pressed = false;
};

}  // namespace platform
