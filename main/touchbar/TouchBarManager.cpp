#include "touchbar/TouchBarManager.h"

#include <dlfcn.h>

#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "platform/ui/ClassMethods.h"

using namespace platform;

const std::string TouchBarManager::bundleIdentifier = "com.quenfold.sonvale";
const std::string TouchBarManager::waveID = bundleIdentifier + ".tb.wave";
const std::string TouchBarManager::loudID = bundleIdentifier + ".tb.loud";
const std::string TouchBarManager::resetID = bundleIdentifier + ".tb.reset";
const std::string TouchBarManager::trayID = bundleIdentifier + ".tb.tray";

namespace {

constexpr const char* dfrPath = "/System/Library/PrivateFrameworks/DFRFoundation.framework/DFRFoundation";

}  // namespace

TouchBarManager::TouchBarManager(std::shared_ptr<MeterEngine> engine, std::shared_ptr<const ClassMethods> classMethods)
    : meter(std::move(engine)), methods(std::move(classMethods)), self(std::make_shared<TouchBarManager*>(this))
{
    using Moved = std::function<void(const std::string&, const std::string&)>;
    if (const auto setHandler = methods->lookup<Moved>(touchBarClass, "setSystemModalTouchBarMovedHandler:"))
        setHandler([weak = std::weak_ptr<TouchBarManager*>(self)](const std::string& edge, const std::string& screen) {
            if (const auto manager = weak.lock(); manager && (*manager)->onMoved)
                (*manager)->onMoved(edge, screen);
        });
}

template <typename... Args>
std::function<void(Args...)> TouchBarManager::firstClassMethod(const char* className,
                                                               std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (auto implementation = methods->lookup<Args...>(className, name))
            return implementation;
    return {};
}

TouchBarManager::~TouchBarManager() = default;

std::function<void()> TouchBarManager::action(void (TouchBarManager::*method)())
{
    return [weak = std::weak_ptr<TouchBarManager*>(self), method] {
        if (const auto manager = weak.lock())
            ((*manager)->*method)();
    };
}

std::unique_ptr<TouchBar> TouchBarManager::makeTouchBar()
{
    auto bar = std::make_unique<TouchBar>();
    bar->delegate = this;
    bar->defaultItemIdentifiers = {waveID, loudID, resetID};
    return bar;
}

std::shared_ptr<TouchBarItem> TouchBarManager::touchBar(TouchBar&, const std::string& identifier)
{
    if (identifier != waveID && identifier != loudID && identifier != resetID)
        return nullptr;
    auto item = std::make_shared<CustomTouchBarItem>(identifier);
    if (identifier == waveID) {
        auto view = std::make_unique<WaveformView>(meter, true);
        view->seconds = seconds;
        view->setFixedSize(330, 30);
        item->setView(view.get());
        waveViews.push_back(std::move(view));
    } else if (identifier == loudID) {
        auto view = std::make_unique<TouchBarLoudnessView>();
        view->setFixedSize(TouchBarLoudnessView::preferredWidth, 30);
        view->onClick = action(&TouchBarManager::acknowledgeTapped);
        item->setView(view.get());
        loudViews.push_back(std::move(view));
    } else {
        auto button = std::make_unique<PushButton>(QString::fromUtf8("\u21BA"), action(&TouchBarManager::resetTapped));
        button->setBezelColor(Rgba::grey(0.25));
        item->setView(std::move(button));
    }
    return item;
}

void TouchBarManager::installControlStripButton()
{
    if (trayInstalled)
        return;
    const auto addSystemTrayItem =
        methods->lookup<std::shared_ptr<TouchBarItem>>(touchBarItemClass, "addSystemTrayItem:");
    if (!addSystemTrayItem)
        return;  // tried again at the next show
    auto item = std::make_shared<CustomTouchBarItem>(trayID);
    auto button = std::make_unique<PushButton>("LUFS", action(&TouchBarManager::toggleSystemBar));
    button->setFontSpec({12, FontWeight::bold, false});
    item->setView(std::move(button));
    addSystemTrayItem(item);

    if (void* library = dfr()) {
        using SetPresence = void (*)(const char*, bool);
        using ShowsCloseBox = void (*)(bool);
        if (auto setPresence = reinterpret_cast<SetPresence>(dlsym(library, "DFRElementSetControlStripPresenceForIdentifier")))
            setPresence(trayID.c_str(), true);
        if (auto showsCloseBox = reinterpret_cast<ShowsCloseBox>(dlsym(library, "DFRSystemModalShowsCloseBoxWhenFrontMost")))
            showsCloseBox(true);
    }
    trayInstalled = true;
}

void TouchBarManager::showSystemBar()
{
    installControlStripButton();
    if (!systemBar)
        systemBar = makeTouchBar();
    const auto present = firstClassMethod<TouchBar*, const std::string&>(
        touchBarClass,
        {"presentSystemModalTouchBar:systemTrayItemIdentifier:", "presentSystemModalFunctionBar:systemTrayItemIdentifier:"});
    if (!present)
        return;
    present(systemBar.get(), trayID);
    systemBarVisible = true;
}

void TouchBarManager::hideSystemBar()
{
    if (!systemBar)
        return;
    const auto hide = firstClassMethod<TouchBar*>(touchBarClass,
                                                  {"minimizeSystemModalTouchBar:", "minimizeSystemModalFunctionBar:",
                                                   "dismissSystemModalTouchBar:", "dismissSystemModalFunctionBar:"});
    if (hide)
        hide(systemBar.get());
    systemBarVisible = false;
}

void TouchBarManager::placeSystemBar(const std::string& edge, const std::string& screen)
{
    if (const auto place =
            methods->lookup<const std::string&, const std::string&>(touchBarClass, "placeSystemModalTouchBarAtEdge:screen:"))
        place(edge, screen);
}

void TouchBarManager::setSystemBarMenu(QMenu* menu)
{
    if (const auto setMenu = methods->lookup<QMenu*>(touchBarClass, "setSystemModalTouchBarMenu:"))
        setMenu(menu);
}

void TouchBarManager::resetTapped()
{
    if (onReset)
        onReset();
}

void TouchBarManager::acknowledgeTapped()
{
    if (onAcknowledge)
        onAcknowledge();
}

void TouchBarManager::toggleSystemBar()
{
    if (onToggle) {
        onToggle();
        return;
    }
    if (systemBarVisible)
        hideSystemBar();
    else
        showSystemBar();
}

void* TouchBarManager::dfr()
{
    if (!dfrHandle)
        dfrHandle = dlopen(dfrPath, RTLD_NOW);  // a failed load is kept, never retried
    return *dfrHandle;
}
