// `sonvale analyze` against ffmpeg's ebur128 filter (with true peak) on the same files, in one
// run: each format with one job, several files with one and two jobs, and the memory a long
// file takes against a short one. Files are programme-like (pink noise under a swelling level
// and a chord), made by ffmpeg in a temporary folder.
//
//   build/bench/analyze_speed [minutes]     (default 10: the length of the long files)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Ran {
    double seconds;     // wall clock
    double cpuSeconds;  // user and system time of all its threads
    long maxResidentKB;
};

// Runs a program with its output thrown away; wall time and peak memory.
Ran run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "analyze_speed: cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "analyze_speed: %s failed\n", argv[0]);
        std::exit(1);
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {seconds, cpu, usage.ru_maxrss};
}

// The best of three.
Ran best(const std::vector<std::string>& arguments)
{
    Ran fastest = run(arguments);
    for (int i = 0; i < 2; ++i) {
        const Ran again = run(arguments);
        if (again.seconds < fastest.seconds)
            fastest = again;
    }
    return fastest;
}

std::vector<std::string> sonvale(const std::vector<std::string>& files, int jobs)
{
    std::vector<std::string> a = {SONVALE_BINARY, "analyze", "--jobs", std::to_string(jobs)};
    a.insert(a.end(), files.begin(), files.end());
    return a;
}

std::vector<std::string> ffmpegFilter(const std::string& file)
{
    return {"ffmpeg", "-nostats", "-hide_banner", "-i", file, "-af", "ebur128=peak=true:framelog=verbose", "-f", "null", "-"};
}

void make(const std::string& path, double seconds, const std::vector<std::string>& codec)
{
    const std::string length = std::to_string(seconds);
    std::vector<std::string> a = {"ffmpeg", "-v", "error", "-y",
                                  "-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=48000:amplitude=0.25:duration=" + length,
                                  "-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=" + length,
                                  "-f", "lavfi", "-i", "sine=frequency=277:sample_rate=48000:duration=" + length,
                                  "-filter_complex",
                                  "[0][1][2]amix=inputs=3,volume='0.6+0.35*sin(t*0.9)':eval=frame,"
                                  "pan=stereo|c0=c0|c1=0.8*c0"};
    a.insert(a.end(), codec.begin(), codec.end());
    a.push_back(path);
    run(a);
}

}  // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double seconds = minutes * 60;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("analyze_speed-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto at = [&](const std::string& name) { return (folder / name).string(); };

    std::printf("making %.0f-minute test files...\n", minutes);
    struct Format {
        const char* name;
        std::vector<std::string> codec;
        bool compressed;
    };
    const Format formats[] = {{"wav", {"-c:a", "pcm_s16le"}, false},
                              {"flac", {}, false},
                              {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, true},
                              {"m4a", {"-c:a", "aac", "-b:a", "192k"}, true}};
    for (const Format& f : formats)
        make(at(std::string("long.") + f.name), seconds, f.codec);
    sync();  // the files on disk before any timing: no writeback of them runs beside a measurement

    // Wall time counts what else the machine does; CPU time is each program's own work.
    std::printf("\n%-6s %22s %22s %15s %16s\n", "format", "sonvale s (wall, cpu)", "ffmpeg s (wall, cpu)",
                "ratio wall, cpu", "x real time/core");
    for (const Format& f : formats) {
        const std::string file = at(std::string("long.") + f.name);
        const Ran ours = best(sonvale({file}, 1));
        const Ran theirs = best(ffmpegFilter(file));
        std::printf("%-6s %10.3f %10.3f  %10.3f %10.3f  %6.2fx %6.2fx %16.0f   (goal: %s)\n", f.name, ours.seconds,
                    ours.cpuSeconds, theirs.seconds, theirs.cpuSeconds, theirs.seconds / ours.seconds,
                    theirs.cpuSeconds / ours.cpuSeconds, seconds / ours.cpuSeconds,
                    f.compressed ? "no slower than ffmpeg" : "at least 5x faster, one job");
    }

    // Dialogue loudness's speech detection, side by side with the same file without it.
    {
        const std::string file = at("long.wav");
        const Ran plain = best(sonvale({file}, 1));
        std::vector<std::string> withDialogue = sonvale({file}, 1);
        withDialogue.insert(withDialogue.begin() + 2, "--dialogue");
        const Ran dialogue = best(withDialogue);
        std::printf("\nwav --dialogue: %.3f s cpu against %.3f s without: %.0fx real time on one core (goal: at least 20x)\n",
                    dialogue.cpuSeconds, plain.cpuSeconds, seconds / dialogue.cpuSeconds);
    }

    // Several files, one job and two: four copies of the long WAV, so the start-up both runs
    // share weighs little.
    std::vector<std::string> several;
    for (int i = 0; i < 4; ++i) {
        several.push_back(at("copy" + std::to_string(i) + ".wav"));
        std::filesystem::copy_file(at("long.wav"), several.back());
    }
    sync();
    const Ran one = best(sonvale(several, 1));
    const Ran two = best(sonvale(several, 2));
    std::printf("\n4 WAV files of %.0f min: --jobs 1 %.3f s, --jobs 2 %.3f s: %.2fx the throughput (goal: at least 1.8x on two cores)\n",
                minutes, one.seconds, two.seconds, one.seconds / two.seconds);
    // What the machine's two cores give at most, whatever the meter does: two one-job meters at
    // once, one pinned to each core, each on half the files. A virtual machine's two cores may
    // share one physical core, or a busy neighbour's.
    std::string together;
    for (int core = 0; core < 2; ++core) {
        together += "taskset -c " + std::to_string(core) + " '" + SONVALE_BINARY + "' analyze --jobs 1";
        for (int i = 2 * core; i < 2 * core + 2; ++i)
            together += " '" + several[static_cast<size_t>(i)] + "'";
        together += " & ";
    }
    together += "wait";
    const Ran pinned = best({"sh", "-c", together});
    std::printf("  two one-job meters at once, one on each core, two files each: %.3f s: the machine gives at most %.2fx\n",
                pinned.seconds, one.seconds / pinned.seconds);

    // Memory against length: a file a tenth as long.
    make(at("short.wav"), seconds / 10, {"-c:a", "pcm_s16le"});
    const Ran shortRun = run(sonvale({at("short.wav")}, 1));
    const Ran longRun = run(sonvale({at("long.wav")}, 1));
    std::printf("peak memory: %.1f MB for %.1f min, %.1f MB for %.0f min\n", shortRun.maxResidentKB / 1024.0,
                minutes / 10, longRun.maxResidentKB / 1024.0, minutes);

    std::filesystem::remove_all(folder);
    return 0;
}
