// Process start to first frame. Each iteration starts the studio in a fresh home folder (as on
// a machine that never ran it), with the developer's probe on, and times from the spawn until
// the studio prints that its first frame is drawn. The platform is the environment's
// (QT_QPA_PLATFORM; run under xvfb-run with "xcb" for a real X server).

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void BM_ProcessStartToFirstFrame(benchmark::State& state)
{
    double inProcessTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        const std::string dir = home.path().toStdString();
        const std::string command =
            "env HOME='" + dir + "' XDG_DATA_HOME='" + dir + "/data' XDG_CONFIG_HOME='" + dir +
            "/config' VSP_EXIT_AFTER_FIRST_FRAME=1 '" VSP_APP_EXECUTABLE "' 2>/dev/null";
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot start the studio");
            return;
        }
        char line[256];
        double inProcess = -1;
        std::chrono::steady_clock::time_point seen{};
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            if (std::sscanf(line, "first-frame-ms %lf", &inProcess) == 1) {
                seen = std::chrono::steady_clock::now();
                break;
            }
        }
        pclose(pipe);
        if (inProcess < 0) {
            state.SkipWithError("the studio did not report a first frame");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(seen - start).count());
        inProcessTotal += inProcess;
        ++runs;
    }
    state.counters["main_to_first_frame_ms"] = runs > 0 ? inProcessTotal / runs : 0;
}

} // namespace

BENCHMARK(BM_ProcessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
