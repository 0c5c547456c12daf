#include "platform/ui/SystemStrip.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>

#include "platform/ui/ClassMethods.h"
#include "platform/ui/TouchBar.h"

namespace platform {

namespace {

constexpr int stripHeight = 30;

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

void SystemStrip::place()
{
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    resize(std::max(width(), sizeHint().width()), stripHeight);
    move(area.left() + (area.width() - width()) / 2, area.bottom() + 1 - stripHeight);
}

}  // namespace platform
