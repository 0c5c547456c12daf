#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/FontSpec.h"
#include "platform/ui/Rgba.h"

namespace platform {

class TouchBar;

// One item of a bar: an identifier and the view that shows it.
class TouchBarItem {
public:
    explicit TouchBarItem(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~TouchBarItem() = default;
    const std::string& identifier() const { return identifier_; }
    virtual QWidget* view() const = 0;

private:
    std::string identifier_;
};

// An item showing a view of the caller's: either one someone else owns (kept by a guarded
// pointer) or one handed over to the item.
class CustomTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;
    void setView(QWidget* view) { shown = view; }
    void setView(std::unique_ptr<QWidget> view)
    {
        owned = std::move(view);
        shown = owned.get();
    }
    QWidget* view() const override { return shown; }

private:
    std::unique_ptr<QWidget> owned;
    QPointer<QWidget> shown;
};

// A push button with a title and an action, a bezel colour and a font.
class PushButton : public QPushButton {
public:
    PushButton(const QString& title, std::function<void()> action);
    void setBezelColor(const Rgba& colour);
    Rgba bezelColor() const { return bezel; }
    void setFontSpec(const FontSpec& font);

private:
    Rgba bezel = Rgba::grey(0.25);
};

// Makes a bar's items on request.
class TouchBarDelegate {
public:
    virtual ~TouchBarDelegate() = default;
    // A new item for `identifier`, or null for one the delegate does not serve.
    virtual std::shared_ptr<TouchBarItem> makeItem(TouchBar& bar, const std::string& identifier) = 0;
};

// A bar: a delegate and the identifiers of the items it shows by default. Its items are
// made through the delegate when it is first shown, and kept.
class TouchBar {
public:
    TouchBarDelegate* delegate = nullptr;
    std::vector<std::string> defaultItemIdentifiers;

    // The items of the default identifiers that the delegate serves, in their order.
    std::vector<std::shared_ptr<TouchBarItem>> items();

private:
    std::map<std::string, std::shared_ptr<TouchBarItem>> made;
};

}  // namespace platform
