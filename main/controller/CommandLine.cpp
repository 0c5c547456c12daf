#include "controller/CommandLine.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "controller/RemoteControl.h"
#include "platform/files/CheckedOutput.h"
#include "platform/files/FileNames.h"
#include "platform/desktop/SingleInstance.h"

namespace {

void print(std::FILE* to, const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), to);
    std::fflush(to);
}

// A report of eight hours takes the meter a moment to write.
constexpr int saveTimeoutMs = 20000;

// Said when the meter took the request but did not answer: it is stopped (a debugger, a frozen
// desktop) or busy, and may still do what it was asked once it goes on, so the command says
// neither that it was done nor that it failed.
QByteArray unansweredText(CommandLine::Kind kind, const QByteArray& folder)
{
    const QByteArray why = "but it does not answer (it is stopped or busy)";
    switch (kind) {
    case CommandLine::Kind::reset:
        return "asked the meter to start a new measurement, " + why + "; it may still do so when it goes on";
    case CommandLine::Kind::saveReport:
        return "asked the meter to save the report into " + folder + ", " + why +
               "; it may still write it when it goes on";
    case CommandLine::Kind::addMeter:
    case CommandLine::Kind::removeMeter:
        return "asked the meter to change its meters, " + why + "; it may still do so when it goes on";
    default:
        return "asked the meter for its readings, " + why;
    }
}

// A meter's number as written on the command line, from 1; 0 for anything else.
int meterNumber(const QByteArray& text)
{
    const bool digits = !text.isEmpty() && text.size() <= 4 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? text.toInt() : 0;
}

}  // namespace

QString CommandLine::usage()
{
    return "Usage: sonvale [OPTION]\n"
           "Without an option, starts the loudness meter (or shows the one running).\n"
           "\n"
           "Asking the running meter:\n"
           "  --status                 the readings as one line\n"
           "  --status --json          the readings as one JSON object\n"
           "  --status --watch         the line again every second, until interrupted\n"
           "  --reset [N]              start a new measurement (of meter N; without it, of all)\n"
           "  --save-report DIR [N]    write the measurement's report (CSV, JSON, PNG, PDF) of meter N\n"
           "                           (without it, the first) into DIR\n"
           "  --add-meter SOURCE       measure SOURCE alongside: system, device:NAME or app:NAME\n"
           "  --remove-meter N         stop meter N (2 and on: the first stays)\n"
           "\n"
           "Measuring files (sonvale analyze --help, sonvale tag --help for more):\n"
           "  analyze FILE...          integrated loudness, range, true peak and more of each file\n"
           "  tag FILE...              write ReplayGain (R128 in Opus) tags into each file\n"
           "\n"
           "  --hidden                 start the meter with its window hidden (the strip and tray up)\n"
           "  --help                   this text\n"
           "  --version                the version\n";
}

CommandLine CommandLine::parse(const QByteArrayList& arguments, const QByteArray& workingFolder)
{
    CommandLine line;
    if (arguments.isEmpty() || (arguments.first().startsWith('-') && !arguments.first().startsWith("--") &&
                                arguments.first() != "-h"))
        return line;  // the meter itself, with whatever Qt options it was given

    auto misused = [](const QString& problem) {
        CommandLine wrong;
        wrong.kind = Kind::misused;
        wrong.problem = problem;
        return wrong;
    };
    const QByteArray& first = arguments.first();
    const QByteArrayList rest = arguments.mid(1);
    if ((first == "--help" || first == "-h") && rest.isEmpty()) {
        line.kind = Kind::help;
    } else if (first == "--version" && rest.isEmpty()) {
        line.kind = Kind::version;
    } else if (first == "--hidden" && rest.isEmpty()) {
        line.hidden = true;  // the meter, started with its window hidden
    } else if (first == "--reset" && rest.size() <= 1) {
        line.kind = Kind::reset;
        if (!rest.isEmpty() && (line.meter = meterNumber(rest.first())) == 0)
            return misused("--reset takes the number of a meter: " + QString::fromLocal8Bit(rest.first()));
    } else if (first == "--save-report") {
        if (rest.isEmpty() || rest.size() > 2 || rest.first().isEmpty())
            return misused("--save-report needs one folder");
        line.kind = Kind::saveReport;
        line.folder = platform::absolutePath(rest.first(), workingFolder);
        if (rest.size() == 2 && (line.meter = meterNumber(rest.last())) == 0)
            return misused("--save-report takes the number of a meter after the folder: " +
                           QString::fromLocal8Bit(rest.last()));
    } else if (first == "--add-meter") {
        if (rest.size() != 1 || rest.first().isEmpty())
            return misused("--add-meter needs one source: system, device:NAME or app:NAME");
        line.kind = Kind::addMeter;
        line.source = rest.first();
    } else if (first == "--remove-meter") {
        if (rest.size() != 1 || (line.meter = meterNumber(rest.first())) == 0)
            return misused("--remove-meter needs the number of a meter");
        line.kind = Kind::removeMeter;
    } else if (first == "--status") {
        line.kind = Kind::status;
        for (const QByteArray& option : rest) {
            if (option == "--json" && !line.json)
                line.json = true;
            else if (option == "--watch" && !line.watch)
                line.watch = true;
            else
                return misused("unknown option for --status: " + QString::fromLocal8Bit(option));
        }
    } else {
        return misused("unknown option: " + QString::fromLocal8Bit(first));
    }
    return line;
}

int CommandLine::run(const platform::SingleInstance& instance) const
{
    platform::CheckedOutput standardOutput(stdout);
    auto writeFailed = [&] {
        print(stderr, "sonvale: cannot write to standard output: " + QByteArray(standardOutput.problem().c_str()) + "\n");
        return 1;
    };
    // The answer shown to its last byte, or the command fails.
    auto show = [&](const QByteArray& text) { return standardOutput.print(text) && standardOutput.finish() ? 0 : writeFailed(); };
    switch (kind) {
    case Kind::startMeter:
        return 0;
    case Kind::misused:
        print(stderr, ("sonvale: " + problem + "\n\n" + usage()).toUtf8());
        return 2;
    case Kind::help:
        return show(usage().toUtf8());
    case Kind::version:
        return show(("Sonvale " + QCoreApplication::applicationVersion() + "\n").toUtf8());
    default:
        break;
    }

    const QByteArray number = QByteArray::number(meter);
    const QByteArray request = kind == Kind::reset         ? (meter > 0 ? "reset " + number : QByteArray("reset"))
                               : kind == Kind::saveReport  ? RemoteControl::saveReportRequest(folder, meter)
                               : kind == Kind::addMeter    ? RemoteControl::addMeterRequest(source)
                               : kind == Kind::removeMeter ? "remove-meter " + number
                               : json                      ? QByteArray("status-json")
                                                           : QByteArray("status");
    using Reply = platform::SingleInstance::Reply;
    for (;;) {
        const Reply reply = instance.ask(request, kind == Kind::saveReport ? saveTimeoutMs : 2000);
        switch (reply.kind) {
        case Reply::Kind::answered:
            break;
        case Reply::Kind::noMeter:
            print(stderr, "sonvale: no meter is running\n");
            return 1;
        case Reply::Kind::refused:
            print(stderr, "sonvale: " + reply.why.toLocal8Bit() + "\n");
            return 1;
        case Reply::Kind::unanswered:
            print(stderr, "sonvale: " + unansweredText(kind, folder) + "\n");
            return unansweredCode;
        }
        const qsizetype end = reply.answer.indexOf('\n');
        const QByteArray verdict = reply.answer.left(end < 0 ? reply.answer.size() : end);
        const QByteArray text = end < 0 ? QByteArray() : reply.answer.mid(end + 1);
        if (verdict != "ok") {
            print(stderr, "sonvale: " + (text.trimmed().isEmpty() ? QByteArray("the meter gave no answer") : text.trimmed()) + "\n");
            return 1;
        }
        if (!watch)
            return show(text);
        if (!standardOutput.print(text))
            return writeFailed();
        QThread::sleep(1);  // a status bar's line, once a second
    }
}
