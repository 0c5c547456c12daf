#include "support/PulseServer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A shell command's output without its last line break; nothing when it failed.
std::optional<std::string> run(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        output += line;
    if (pclose(pipe) != 0)
        return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::string script()
{
    return std::string(SONVALE_SOURCE_DIR) + "/scripts/sound-server";
}

}  // namespace

PulseServer::PulseServer(std::vector<std::string> names) : sinks(std::move(names))
{
    static std::atomic<int> count{0};
    // A run again after a crash is the same process: its servers take other folders.
    const std::string again = std::getenv("SONVALE_RUN_AFTER_SERVER_CRASH") ? "again-" : "";
    folder = (std::filesystem::current_path() /
              ("pulse-" + again + std::to_string(getpid()) + "-" + std::to_string(count++)))
                 .string();
    start();
}

void PulseServer::start()
{
    std::string command = script() + " start '" + folder + "'";
    for (const std::string& sink : sinks)
        command += " " + sink;
    address_ = run(command).value_or("");
    if (address_.empty())
        throw std::runtime_error("the private " + kind() + " server did not start (" + command + ")");
    noteProcesses();
}

void PulseServer::restart()
{
    stop();
    start();
}

std::optional<std::string> PulseServer::pactl(const std::string& arguments) const
{
    return run("PULSE_SERVER='" + address_ + "' pactl " + arguments);
}

std::optional<std::string> PulseServer::playbackStreamOf(const std::string& name) const
{
    const std::optional<std::string> listed = pactl("list sink-inputs");
    if (!listed)
        return std::nullopt;
    // Blocks of "Sink Input #<index>" followed by its properties, one of them
    // application.name = "<name>".
    const std::string heading = "Sink Input #";
    const std::string property = "application.name = \"" + name + "\"";
    for (size_t at = listed->find(heading); at != std::string::npos;) {
        const size_t next = listed->find(heading, at + heading.size());
        const std::string block = listed->substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find(property) != std::string::npos)
            return block.substr(heading.size(), block.find_first_not_of("0123456789", heading.size()) - heading.size());
        at = next;
    }
    return std::nullopt;
}

bool PulseServer::setDefaultSink(const std::string& sink) const
{
    // PipeWire's session manager can drop a choice made while it is still settling the
    // defaults; the choice is sent again each two seconds until the server reports it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!pactl("set-default-sink " + sink))
            return false;
        for (int look = 0; look < 100; ++look) {
            if (pactl("get-default-sink") == sink)  // its output without the line break
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

bool PulseServer::moveStream(const std::string& index, const std::string& sink) const
{
    // Cell `wanted` of the row of a "pactl list ... short" listing whose cell `column` is `value`.
    const auto cellWhere = [this](const std::string& listing, size_t column, const std::string& value, size_t wanted) {
        std::istringstream lines(pactl(listing).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::vector<std::string> cells;
            for (std::string cell; std::getline(fields, cell, '\t');)
                cells.push_back(cell);
            if (cells.size() > std::max(column, wanted) && cells[column] == value)
                return cells[wanted];
        }
        return std::string();
    };
    const std::string sinkIndex = cellWhere("list sinks short", 1, sink, 0);
    for (int attempt = 0; attempt < 5 && !sinkIndex.empty(); ++attempt) {
        if (!pactl("move-sink-input " + index + " " + sink))
            return false;
        for (int look = 0; look < 20; ++look) {
            if (cellWhere("list sink-inputs short", 0, index, 1) == sinkIndex)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

PulseServer::~PulseServer()
{
    stop();
    if (crashed)
        return;  // its logs are kept
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

namespace {

// Whether a server process of this test program ended on its own.
bool aServerCrashed = false;

bool alive(int pid)
{
    // "State:" is the status file's second line; a zombie has ended as well.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string name, state;
    std::getline(status, name);
    std::getline(status, state);
    return !state.empty() && state.find("zombie") == std::string::npos;
}

}  // namespace

void PulseServer::noteProcesses()
{
    processes.clear();
    std::ifstream pids(folder + "/pids");
    for (int p = 0; pids >> p;) {
        std::ifstream command("/proc/" + std::to_string(p) + "/comm");
        std::string name;
        std::getline(command, name);
        processes.push_back({p, name});
    }
}

void PulseServer::noteCrashes()
{
    for (const Process& p : processes) {
        if (alive(p.pid))
            continue;
        crashed = true;
        aServerCrashed = true;
        std::fprintf(stderr, "the private %s server's %s (pid %d) ended while the test used it; its logs are kept in %s\n",
                     kind().c_str(), p.name.c_str(), p.pid, folder.c_str());
    }
}

int PulseServer::runAgainAfterACrash(int result, char** arguments)
{
    if (result == 0 || !aServerCrashed || std::getenv("SONVALE_RUN_AFTER_SERVER_CRASH"))
        return result;
    // The server crashed, not the meter (PipeWire 0.3.65's pulse server now and then dies in a
    // stream's audio callback): the failure says nothing of the meter, so the tests run once
    // more on new servers.
    std::fprintf(stderr, "a private sound server crashed under the tests: running them once more on new servers\n");
    std::fflush(nullptr);
    setenv("SONVALE_RUN_AFTER_SERVER_CRASH", "1", 1);
    execv("/proc/self/exe", arguments);
    std::perror("execv");
    return result;
}

void PulseServer::stop()
{
    if (address_.empty())
        return;
    noteCrashes();
    run(script() + " stop '" + folder + "'");
    address_.clear();
}

int PulseServer::pid() const
{
    std::ifstream file(folder + "/pid");
    int value = 0;
    file >> value;
    return value;
}

void PulseServer::freeze()
{
    if (const int p = pid(); p > 0)
        kill(p, SIGSTOP);
}

void PulseServer::thaw()
{
    if (const int p = pid(); p > 0)
        kill(p, SIGCONT);
}

std::string PulseServer::shared()
{
    const char* address = std::getenv("PULSE_SERVER");
    if (!address || !*address)
        throw std::runtime_error("PULSE_SERVER is not set: run the suite with scripts/test, which starts its server");
    return address;
}

std::string PulseServer::kind()
{
    const char* kind = std::getenv("SONVALE_SOUND_SERVER");
    return kind && *kind ? kind : "pulseaudio";
}
