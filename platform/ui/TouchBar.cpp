#include "platform/ui/TouchBar.h"

#include <cmath>

#include "platform/ui/QtCanvas.h"

namespace platform {

PushButton::PushButton(const QString& title, std::function<void()> action) : QPushButton(title)
{
    setFocusPolicy(Qt::NoFocus);  // a bar's buttons never take the keyboard
    QObject::connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void PushButton::setBezelColor(const Rgba& c)
{
    bezel = c;
    const auto component = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    setStyleSheet(QString("QPushButton { background-color: rgba(%1, %2, %3, %4); color: white; border: none;"
                          " border-radius: 6px; padding: 0 12px; }")
                      .arg(component(c.r))
                      .arg(component(c.g))
                      .arg(component(c.b))
                      .arg(component(c.a)));
}

void PushButton::setFontSpec(const FontSpec& font)
{
    setFont(QtCanvas::font(font));
}

std::vector<std::shared_ptr<TouchBarItem>> TouchBar::items()
{
    std::vector<std::shared_ptr<TouchBarItem>> out;
    for (const std::string& identifier : defaultItemIdentifiers) {
        auto it = made.find(identifier);
        if (it == made.end())
            it = made.emplace(identifier, delegate ? delegate->makeItem(*this, identifier) : nullptr).first;
        if (it->second)
            out.push_back(it->second);
    }
    return out;
}

}  // namespace platform
