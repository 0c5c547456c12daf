#include "controller/MeterActions.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace {

QAction* command(QObject* owner, const QString& text, const QKeySequence& key = {})
{
    auto* action = new QAction(text, owner);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    return action;
}

QAction* check(QObject* owner, const QString& text, const QKeySequence& key = {})
{
    QAction* action = command(owner, text, key);
    action->setCheckable(true);
    return action;
}

}  // namespace

MeterActions::MeterActions(QObject* parent)
    : QObject(parent),
      about(command(this, tr("&About Sonvale"))),
      hide(command(this, tr("&Hide Sonvale"), QKeySequence(tr("Ctrl+H")))),
      quit(command(this, tr("&Quit Sonvale"), QKeySequence(tr("Ctrl+Q")))),
      // "o": in the Meter menu, "S" is Save Report's.
      showWindow(command(this, tr("Sh&ow Meter Window"), QKeySequence(tr("Ctrl+1")))),
      minimize(command(this, tr("Mi&nimize"), QKeySequence(tr("Ctrl+M")))),
      close(command(this, tr("&Close"), QKeySequence(tr("Ctrl+W")))),
      reset(command(this, tr("&Reset Integrated / Peak"), QKeySequence(tr("Ctrl+R")))),
      pause(command(this, tr("&Pause Measurement"), QKeySequence(tr("Ctrl+P")))),
      saveReport(command(this, tr("&Save Report\u2026"), QKeySequence(tr("Ctrl+S")))),
      analyzeFiles(command(this, tr("Analyze &File\u2026"))),
      relativeToTarget(check(this, tr("Show Loudness Relati&ve to Target"))),
      dialogue(check(this, tr("Dialog&ue Loudness"))),
      wideScale(check(this, tr("Loudness Scale EBU +1&8"))),
      history(check(this, tr("Show &History"), QKeySequence(tr("Ctrl+G")))),
      alwaysOnTop(check(this, tr("Always on &Top"))),
      strip(check(this, tr("Meter Str&ip over All Apps"))),
      startAtLogin(check(this, tr("Start at Lo&gin"))),
      dualMono(check(this, tr("Mono Inputs as &Dual Mono (+3 LU)")))
{
}

void MeterActions::showPaused(bool paused, bool severalMeters)
{
    if (severalMeters)
        pause->setText(paused ? tr("&Continue First Meter") : tr("&Pause First Meter"));
    else
        pause->setText(paused ? tr("&Continue Measurement") : tr("&Pause Measurement"));
}

void MeterActions::addKeysTo(QWidget& window) const
{
    for (QAction* action : all())
        if (!action->shortcut().isEmpty())
            window.addAction(action);
}

QList<QAction*> MeterActions::all() const
{
    return {about, hide, quit, showWindow, minimize, close, reset, pause, saveReport, analyzeFiles,
            relativeToTarget, dialogue, wideScale, history, alwaysOnTop, strip, startAtLogin, dualMono};
}
