// A live slide change measured from outside the process, as the audience sees it: the studio
// runs as its own process on an X server with a fresh home whose autosave holds a service of
// 300, 3,000 or 30,000 slides; F5 starts the presentation side by side; then each iteration
// presses Right through XTEST on the presenter window and waits for the first XDamage event on
// the audience window. The target: p95 under 16.7 ms and the worst under 33 ms at every size,
// so that a key costs the same however long the service is. No hymn is purchased in the fresh
// home, so the sample's sheet pages are left out of the autosave (they are never shown, and at
// 30,000 slides they would make a file of a gigabyte). The in-process benchmark (bench_presentation_live) cannot see the event queue, timer
// ticks and compositing that lie between a key and changed pixels; this one can.
//
// Needs an X server (run under `xvfb-run -a -s "-screen 0 3840x1080x24"`); without DISPLAY it
// says so and runs nothing. For figures worth reading give it time: --benchmark_min_time=5.

#include "model/ServiceOrderDocument.h"
#include "studio/LiveServiceSample.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::string windowName(Display* display, Window window)
{
    XTextProperty text{};
    std::string name;
    if (XGetWMName(display, window, &text) != 0 && text.value != nullptr) {
        name.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return name;
}

/// The first window (depth first from the root) whose name is `name`.
std::optional<Window> findWindow(Display* display, Window from, const std::string& name)
{
    if (windowName(display, from) == name) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, from, &attributes) != 0 && attributes.map_state == IsViewable) {
            return from;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = findWindow(display, children[i], name);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

std::optional<Window> waitForWindow(Display* display, const std::string& name, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (auto window = findWindow(display, DefaultRootWindow(display), name)) {
            return window;
        }
        usleep(50'000);
    }
    return std::nullopt;
}

/// The studio process with its home, its windows and the damage watch on the audience window.
class LiveStudio {
public:
    /// The studio with a service of `slides` slides; the one of another size is closed first.
    static LiveStudio* get(int slides, std::string& error)
    {
        static std::unique_ptr<LiveStudio> instance;
        static std::string failure;
        static int size = 0;
        if (size != slides) {
            instance.reset();
            failure.clear();
            size = slides;
        }
        if (!instance && failure.empty()) {
            auto made = std::make_unique<LiveStudio>(slides);
            failure = made->start();
            if (failure.empty()) {
                instance = std::move(made);
            }
        }
        error = failure;
        return instance.get();
    }

    explicit LiveStudio(int slides) : slides_(slides) {}

    ~LiveStudio()
    {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            int status = 0;
            waitpid(child_, &status, 0);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    /// Presses Right on the presenter window and gives the milliseconds to the audience window's
    /// first damage; none when no damage came within two seconds.
    std::optional<double> pressAndWait(KeySym key)
    {
        settle();
        XSetInputFocus(display_, presenter_, RevertToParent, CurrentTime);
        XSync(display_, False);
        const KeyCode code = XKeysymToKeycode(display_, key);
        const auto start = Clock::now();
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
        if (!waitForDamage(2s)) {
            return std::nullopt;
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    /// Counts a step forward; true every 250 steps, when it is time to go back to the start.
    bool countForward() { return ++forward_ % 250 == 0; }
    /// Milliseconds from F5 to both presentation windows shown (found by polling every 50 ms).
    double startMs() const { return startMs_; }

private:
    std::string start()
    {
        // Windows come and go while the tree is searched: their errors are not the benchmark's.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            return "no X server";
        }
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        if (XTestQueryExtension(display_, &event, &error, &major, &minor) == 0) {
            return "the X server has no XTEST";
        }
        if (XDamageQueryExtension(display_, &damageEvent_, &error) == 0) {
            return "the X server has no DAMAGE";
        }
        if (!home_.isValid() || !writeService()) {
            return "cannot prepare the home folder";
        }
        child_ = fork();
        if (child_ == 0) {
            const std::string home = home_.path().toStdString();
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // The database goes to the first of documents, application support and temporary
            // folders that exists: keep all of them inside the fresh home.
            setenv("TMPDIR", (home + "/tmp").c_str(), 1);
            std::freopen("/dev/null", "w", stderr);
            // Another build of the studio can be measured the same way (VSP_STUDIO_EXECUTABLE).
            const char* other = std::getenv("VSP_STUDIO_EXECUTABLE");
            const char* program = other != nullptr ? other : VSP_APP_EXECUTABLE;
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child_ < 0) {
            return "cannot start the studio";
        }
        const std::optional<Window> studio = waitForWindow(display_, "Vesperline", 60s);
        if (!studio) {
            return "the studio window did not appear";
        }
        // The autosave restore lands after the first frame; a longer service takes longer.
        waitUntilIdle(120s);
        XSetInputFocus(display_, *studio, RevertToParent, CurrentTime);
        XSync(display_, False);
        // VSP_BENCH_SLIDES_TAB=1 shows the film strip instead of the service order on the left
        // (Ctrl+Alt+2), to tell the share of the service order's list from the rest.
        if (std::getenv("VSP_BENCH_SLIDES_TAB") != nullptr) {
            pressChord({XK_Control_L, XK_Alt_L, XK_2});
            waitUntilIdle(60s);
        }
        const KeyCode f5 = XKeysymToKeycode(display_, XK_F5);
        const auto f5At = Clock::now();
        XTestFakeKeyEvent(display_, f5, True, CurrentTime);
        XTestFakeKeyEvent(display_, f5, False, CurrentTime);
        XFlush(display_);
        const std::optional<Window> audience = waitForWindow(display_, "Audience Display", 60s);
        const std::optional<Window> presenter = waitForWindow(display_, "Presenter View", 60s);
        if (!audience || !presenter) {
            return "the presentation windows did not appear";
        }
        startMs_ = std::chrono::duration<double, std::milli>(Clock::now() - f5At).count();
        audience_ = *audience;
        presenter_ = *presenter;
        XDamageCreate(display_, audience_, XDamageReportRawRectangles);
        XSync(display_, False);
        usleep(1'000'000);
        return {};
    }

    /// CPU time of the studio process in clock ticks (user and system), from /proc.
    long cpuTicks() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child_));
        if (!stat.open(QIODevice::ReadOnly)) {
            return 0;
        }
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : 0;
    }

    /// Waits until the studio has used less than 5 % of a core over half a second (at least
    /// two seconds, at most `limit`): loading and laying out a long service takes a while.
    void waitUntilIdle(std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        usleep(2'000'000);
        long before = cpuTicks();
        while (Clock::now() < deadline) {
            usleep(500'000);
            const long now = cpuTicks();
            const long perSecond = sysconf(_SC_CLK_TCK);
            if ((now - before) * 2 < perSecond / 20 + 1) {
                return;
            }
            before = now;
        }
    }

    void pressChord(const std::vector<KeySym>& keys)
    {
        for (KeySym key : keys) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        }
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        }
        XFlush(display_);
    }

    bool writeService()
    {
        QSet<QString> purchased;
        const vsp::ServiceOrderDocument document{.title = QStringLiteral("Vespra Service"),
                                                 .items = withoutPages(vsp::bench::liveServiceSample(slides_, purchased))};
        const QString folder = home_.path() + QStringLiteral("/.local/share/Vesperline/Vesperline");
        QFile file(folder + QStringLiteral("/autosave_service.json"));
        return QDir().mkpath(folder) && QDir().mkpath(home_.path() + QStringLiteral("/Documents")) &&
               QDir().mkpath(home_.path() + QStringLiteral("/tmp")) && file.open(QIODevice::WriteOnly) &&
               file.write(QByteArray::fromStdString(vsp::toJson(document).dump())) > 0;
    }

    /// True at the first damage of the audience window within `limit`.
    bool waitForDamage(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (true) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == damageEvent_ + XDamageNotify) {
                    const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                    if (damage->drawable == audience_) {
                        return true;
                    }
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) {
                return false;
            }
            pollfd fd{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    /// Waits until the audience window has been quiet for 150 ms (a transition has ended).
    void settle()
    {
        const auto limit = Clock::now() + 3s;
        while (Clock::now() < limit && waitForDamage(150ms)) {
        }
    }

    static std::vector<vsp::ServiceItem> withoutPages(std::vector<vsp::ServiceItem> items)
    {
        for (vsp::ServiceItem& item : items) {
            if (auto* hymn = std::get_if<vsp::ServiceHymnItem>(&item)) {
                for (vsp::PortionItem& part : hymn->portions) {
                    part.assets.clear();
                }
            }
        }
        return items;
    }

    int slides_;
    double startMs_ = 0;
    QTemporaryDir home_;
    Display* display_ = nullptr;
    int damageEvent_ = 0;
    pid_t child_ = -1;
    Window audience_ = 0;
    Window presenter_ = 0;
    int forward_ = 0;
};

void BM_OutsideKeyPressToAudienceDamage(benchmark::State& state)
{
    std::string error;
    LiveStudio* studio = LiveStudio::get(static_cast<int>(state.range(0)), error);
    if (studio == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        // Back to the start now and then, so no run sits on the last slide (the studio and its
        // position outlive each run of this function).
        if (studio->countForward()) {
            state.PauseTiming();
            studio->pressAndWait(XK_Home);
            state.ResumeTiming();
        }
        const std::optional<double> ms = studio->pressAndWait(XK_Right);
        if (!ms) {
            state.SkipWithError("the audience window did not change within 2 s");
            return;
        }
        frames.push_back(*ms);
        state.SetIterationTime(*ms / 1000.0);
    }
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["max_ms"] = percentile(frames, 1.0);
    state.counters["f5_ms"] = studio->startMs();
}

BENCHMARK(BM_OutsideKeyPressToAudienceDamage)
    ->Arg(300)
    ->Arg(3'000)
    ->Arg(30'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::printf("No X server (DISPLAY is not set): the outside measurement is skipped.\n");
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
