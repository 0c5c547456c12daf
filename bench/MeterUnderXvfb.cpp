#include "MeterUnderXvfb.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

MeterUnderXvfb::MeterUnderXvfb(const std::string& server)
{
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PULSE_SERVER", QString::fromStdString(server));
    environment.insert("XDG_CONFIG_HOME", folder.path());
}

MeterUnderXvfb::~MeterUnderXvfb()
{
    if (meter.state() != QProcess::NotRunning) {
        meter.terminate();
        meter.waitForFinished(5000);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

bool MeterUnderXvfb::start()
{
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    environment.insert("DISPLAY", ":" + QString::fromUtf8(xvfb.readLine()).trimmed());
    meter.setProcessEnvironment(environment);
    meter.start(SONVALE_BINARY, {});
    if (!meter.waitForStarted(5000)) {
        std::fprintf(stderr, "the meter did not start\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // launched and metering
    return true;
}

void MeterUnderXvfb::closeWindow()
{
    QProcess close;
    close.setProcessEnvironment(environment);
    close.start("xdotool", {"search", "--onlyvisible", "--name", "^Sonvale$", "windowfocus", "--sync", "key", "ctrl+w"});
    close.waitForFinished(5000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

double cpuSeconds(const std::string& statPath)
{
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    if (line.empty())
        return 0.0;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpuSeconds(qint64 pid)
{
    return cpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}
