// scnlib-record: records the screen through the ScnLib engine.
//
//   scnlib-record --out FILE [--region L,T,R,B] [--fps N] [--quality 13|23|33]
//                 [--seconds S] [--pause-at S --pause-for S] [--audio sys,mic|none]
//                 [--cursor 0|1] [--effects highlight,rings,trail,sound] [--gpu]
//                 [--game] [--log FILE] [--ready FILE] [--cycles N]
//
// The region is in screen pixels with right and bottom inclusive (default: the
// whole screen). SIGINT or SIGTERM stops the recording cleanly. On success the
// path of the file written is printed on stdout, and how long the start and
// the stop took on stderr. --ready FILE: once the
// recording runs, FILE gets the wall-clock time (seconds since the epoch)
// at which the start returned, for measuring what a kill loses. --cycles N:
// N recordings of --seconds each (0: stopped at once) into the same name
// (each removed after it), one process; after each, "cycle I rss KB" on
// stdout (the resident memory then).
#include "ScnLib.h"
#include "core/widetext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

bool interrupted = false;

int usage()
{
    std::fprintf(
        stderr,
        "usage: scnlib-record --out FILE [--region L,T,R,B] [--fps N] [--quality Q] [--seconds S]\n"
        "       [--pause-at S --pause-for S] [--audio sys,mic|none] [--cursor 0|1]\n"
        "       [--effects highlight,rings,trail,sound] [--gpu] [--game] [--log FILE] [--ready FILE]\n"
        "       [--cycles N]\n");
    return 2;
}

// SIGINT and SIGTERM stay blocked in every thread (the engine's inherit the
// mask from main) and are taken here, so a signal ends the wait at once and
// the wait costs no wake-ups of its own. Polling a flag every 10 ms was 100
// wake-ups a second: on a still 1080p30 screen (10 s) the process's voluntary
// context switches went 1,344 -> 362, and the benchmark's CPU figure is this
// process's.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void waitSeconds(double s)
{
    const sigset_t set = stopSignals();
    const auto end = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
    while (!interrupted) {
        const auto left =
            std::max(end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec t{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        if (sigtimedwait(&set, nullptr, &t) > 0)
            interrupted = true;
        else if (ns == 0 || (errno == EAGAIN && std::chrono::steady_clock::now() >= end))
            return;
    }
}

long long msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
        .count();
}

long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    std::string out, logPath, readyPath, audio = "none", effects;
    int region[4] = {0, 0, 0, 0};
    double fps = 30, seconds = 3, pauseAt = -1, pauseFor = 0;
    int quality = 23, cursor = 1, cycles = 0;
    bool gpu = false, game = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--gpu") {
            gpu = true;
            continue;
        }
        if (a == "--game") {
            game = true;
            continue;
        }
        if (!(v = next()))
            return usage();
        if (a == "--out")
            out = v;
        else if (a == "--region") {
            if (std::sscanf(v, "%d,%d,%d,%d", &region[0], &region[1], &region[2], &region[3]) != 4)
                return usage();
        } else if (a == "--fps")
            fps = std::atof(v);
        else if (a == "--quality")
            quality = std::atoi(v);
        else if (a == "--seconds")
            seconds = std::atof(v);
        else if (a == "--pause-at")
            pauseAt = std::atof(v);
        else if (a == "--pause-for")
            pauseFor = std::atof(v);
        else if (a == "--audio")
            audio = v;
        else if (a == "--cursor")
            cursor = std::atoi(v);
        else if (a == "--effects")
            effects = v;
        else if (a == "--log")
            logPath = v;
        else if (a == "--ready")
            readyPath = v;
        else if (a == "--cycles")
            cycles = std::atoi(v);
        else
            return usage();
    }
    if (out.empty())
        return usage();
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!logPath.empty())
        ScnLib_SetLogPathW(scnlib::fromUtf8(logPath).c_str(), 1);
    if (!ScnLib_InitializeW(nullptr)) {
        std::fprintf(stderr, "scnlib-record: the engine did not start\n");
        return 1;
    }
    ScnLib_EnableGPUAcceleration(gpu);
    ScnLib_SetVideoFrameRate(fps);
    ScnLib_SetVideoQuality(quality);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_SYSTEM, audio.find("sys") != std::string::npos);
    ScnLib_RecordAudioSource(SCNLIB_SOURCE_MIC, audio.find("mic") != std::string::npos);
    ScnLib_RecordCursor(cursor);
    auto has = [&](const char *e) { return effects.find(e) != std::string::npos; };
    ScnLib_AddCursorEffects(has("highlight"), has("rings"), has("trail"), has("sound"));
    ScnLib_SetCaptureRegion(region[0], region[1], region[2], region[3]);
    ScnLib_EnableGameCaptureMode(game);
    ScnLib_SetVideoPathW(scnlib::fromUtf8(out).c_str());
    for (int i = 1; i <= cycles && !interrupted; ++i) {
        if (!ScnLib_StartRecording()) {
            std::fprintf(stderr, "scnlib-record: recording %d did not start (see the log)\n", i);
            ScnLib_Uninitialize();
            return 1;
        }
        waitSeconds(seconds);
        ScnLib_StopRecording();
        std::remove(out.c_str());
        std::printf("cycle %d rss %ld\n", i, residentKb());
        std::fflush(stdout);
    }
    if (cycles > 0) {
        ScnLib_Uninitialize();
        return 0;
    }
    const auto startAsked = std::chrono::steady_clock::now();
    if (!ScnLib_StartRecording()) {
        std::fprintf(stderr, "scnlib-record: the recording did not start (see the log)\n");
        ScnLib_Uninitialize();
        return 1;
    }
    std::fprintf(stderr, "scnlib-record: start took %lld ms\n", (long long)msSince(startAsked));
    if (!readyPath.empty()) {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::string tmp = readyPath + ".tmp";
        if (FILE *f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "%.6f\n", now);
            std::fclose(f);
            std::rename(tmp.c_str(), readyPath.c_str());
        }
    }
    if (pauseAt >= 0 && pauseAt < seconds) {
        waitSeconds(pauseAt);
        ScnLib_PauseRecording();
        waitSeconds(pauseFor);
        ScnLib_ResumeRecording();
        waitSeconds(seconds - pauseAt);
    } else {
        waitSeconds(seconds);
    }
    wchar_t path[SCNLIB_VIDEO_PATH_CHARS] = {0};
    ScnLib_GetVideoPathW(path, 1);
    const auto stopAsked = std::chrono::steady_clock::now();
    int ok = ScnLib_StopRecording();
    // How long the stop kept its caller waiting (the tests' and the benchmark's figure).
    std::fprintf(stderr, "scnlib-record: stop took %lld ms\n", (long long)msSince(stopAsked));
    ScnLib_Uninitialize();
    std::printf("%s\n", scnlib::toUtf8(path).c_str());
    return ok ? 0 : 1;
}
