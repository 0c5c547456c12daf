#pragma once

#include <optional>
#include <string>
#include <vector>

// A private sound server speaking the PulseAudio protocol, of the test's own
// (scripts/sound-server), for tests that change, stop or freeze their server: the pulseaudio
// daemon or PipeWire's pulse server, as SONVALE_SOUND_SERVER says (the kind scripts/test is
// running the suite on). Stopped when the object goes.
class PulseServer {
public:
    explicit PulseServer(std::vector<std::string> sinks = {"sonvale_main", "sonvale_second"});
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    const std::string& address() const { return address_; }
    bool running() const { return !address_.empty(); }

    void stop();
    void restart();  // a new server at the same address, with the same sinks
    // Runs pactl against this server; returns its output, or nothing when it failed.
    std::optional<std::string> pactl(const std::string& arguments) const;
    // The index of a playback stream (sink input) of the application `name`, as pactl
    // names it; nothing when it plays none.
    std::optional<std::string> playbackStreamOf(const std::string& name) const;
    // Moves playback stream `index` to the sink `sink` and waits until the server lists it
    // there, asking again each second (PipeWire's session manager can drop a move of a stream
    // it is still placing); false when it is not there within five seconds.
    bool moveStream(const std::string& index, const std::string& sink) const;
    // Makes `sink` the default output and waits until the server reports it so: PipeWire's
    // session manager applies the choice a moment after pactl returns, and can drop it. False
    // when it is not the default within ten seconds.
    bool setDefaultSink(const std::string& sink) const;
    void freeze();  // the server stops answering but keeps its connections
    void thaw();

    // The address of the suite's shared server (PULSE_SERVER as scripts/test sets it).
    static std::string shared();
    // The kind of server the tests run on: "pulseaudio" (the default) or "pipewire".
    static std::string kind();
    static bool isPipeWire() { return kind() == "pipewire"; }

    // The end of a test program's main: when tests failed and one of their private servers
    // crashed under them, runs the program again once (`arguments` as main received them);
    // otherwise returns `result`.
    static int runAgainAfterACrash(int result, char** arguments);

private:
    struct Process {
        int pid;
        std::string name;
    };

    int pid() const;
    void noteProcesses();
    // Says which of the server's processes ended on their own, and notes them for
    // runAgainAfterACrash. Before the server is stopped.
    void noteCrashes();

    void start();

    std::vector<std::string> sinks;
    std::string folder;
    std::string address_;
    std::vector<Process> processes;
    bool crashed = false;  // then its folder stays, with the logs
};
