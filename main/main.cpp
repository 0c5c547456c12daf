// Sonvale: a loudness meter for the desktop.

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "controller/AppDelegate.h"
#include "analysis/AnalyzeCommand.h"
#include "analysis/TagCommand.h"
#include "controller/CommandLine.h"
#include "controller/Settings.h"
#include "platform/files/SettingsFile.h"
#include "platform/desktop/DisplayPlatform.h"
#include "platform/desktop/SingleInstance.h"

namespace {

// The dark appearance, whatever the desktop's theme.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    // Fields and lists are darker (22) than the window around them (30), and buttons are lighter
    // (45).
    p.setColor(QPalette::Base, QColor(22, 22, 22));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(45, 45, 45));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(64, 110, 190));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(45, 45, 45));
    p.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
    return p;
}

AppDelegate* delegate = nullptr;  // the one controller, for the life of the process

// The folder the command was given in, as the system names it.
QByteArray workingFolder()
{
    // Given a null buffer, getcwd allocates the path with malloc, so it must go back through free.
    // It returns null when the folder has been removed, for example, and the root stands in for
    // it.
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    return path ? QByteArray(path.get()) : QByteArray("/");
}

QString instanceName()
{
    // The user id keeps users apart: user 1000 gets "sonvale-1000". A command and the meter must
    // build the same name to meet.
    return "sonvale-" + QString::number(getuid());
}

// A launch with a command asks the running meter and leaves; it needs no display.
int runCommand(int argc, char** argv, const CommandLine& command)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(SONVALE_VERSION);
    return command.run(platform::SingleInstance(instanceName()));
}

// `sonvale analyze …`: measures files and leaves. Plots are drawn by the history view, which
// needs an application of widgets, but never a display.
int runAnalysis(int argc, char** argv, const QByteArrayList& arguments)
{
    AnalyzeCommand command = AnalyzeCommand::parse(arguments, workingFolder());
    std::unique_ptr<QCoreApplication> app;
    if (command.plotFolder.isEmpty()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName("Quenfold");
    QCoreApplication::setApplicationName("Sonvale");
    if (!command.target) {
        platform::SettingsFile store(platform::SettingsFile::standardPath());
        const Settings settings(store);
        command.target = settings.hasTarget() ? settings.target() : AnalyzeCommand::defaultTarget;
        if (settings.hasTarget())
            command.fallbackCeiling = settings.ceiling();  // the meter's target comes with its ceiling
    }
    command.version = SONVALE_VERSION;
    return command.run(stdout, stderr);
}

// `sonvale tag …`: measures files, tags them and leaves.
int runTagging(int argc, char** argv, const QByteArrayList& arguments)
{
    QCoreApplication app(argc, argv);
    return TagCommand::parse(arguments, workingFolder()).run(stdout, stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    if (arguments.value(0) == "analyze")
        return runAnalysis(argc, argv, arguments.mid(1));
    if (arguments.value(0) == "tag")
        return runTagging(argc, argv, arguments.mid(1));
    const CommandLine command = CommandLine::parse(arguments, workingFolder());
    if (command.kind != CommandLine::Kind::startMeter)
        return runCommand(argc, argv, command);

    // Decided before anything else: a second launch leaves at once, display or not.
    platform::SingleInstance instance(instanceName());
    switch (instance.claim()) {
    case platform::SingleInstance::Claim::forwarded:
        return 0;  // the running meter shows its window
    case platform::SingleInstance::Claim::unanswered:
        std::fprintf(stderr, "sonvale: a meter is already running but does not answer; not starting another\n");
        return 1;
    case platform::SingleInstance::Claim::meter:
        break;
    }

    platform::chooseDisplayPlatform();
    const bool platformGiven = arguments.contains("-platform");  // Qt's own option
    if (const std::optional<std::string> problem = platformGiven ? std::nullopt : platform::displayProblem()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    platform::sendFramesThroughTheConnection();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Quenfold");
    QApplication::setApplicationName("Sonvale");
    QApplication::setApplicationVersion(SONVALE_VERSION);
    QApplication::setDesktopFileName("com.quenfold.sonvale");
    QApplication::setWindowIcon(QIcon::fromTheme("com.quenfold.sonvale"));

    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(darkPalette());
    platform::quitOnTerminationSignals();

    delegate = new AppDelegate(Services::system());
    delegate->startsHidden = command.hidden;
    QApplication::setQuitOnLastWindowClosed(delegate->applicationShouldTerminateAfterLastWindowClosed());
    if (!instance.listen([](const QByteArray& request) { return delegate->answerRequest(request); }))
        std::fprintf(stderr, "sonvale: %s; running without commands\n", instance.problem().toLocal8Bit().constData());
    QObject::connect(&app, &QApplication::aboutToQuit, [] { delegate->applicationWillTerminate(); });
    QTimer::singleShot(0, [] { delegate->applicationDidFinishLaunching(); });
    QApplication::exec();
    instance.stopListening();
    return 0;
}
