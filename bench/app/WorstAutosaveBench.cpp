// The studio started with each worst service the limits admit as its autosave (a 1 MB word,
// 100,000 text slides, 10,000 items, 10,000 items of 100,000 slides, a 64 MiB picture as a data
// URL, one hymn of 1,000 parts shown in the part editor, the totals of elements, hymn parts and
// gradient stops reached) and with ones they refuse (a text of 1.2 million lines, a word of 120
// MB, 200,000 or 20,000 gradient stops, a label, part label, footer, placeholder title or hymn
// number of 1 MB, 200,000 elements on one slide, 2 million lines on one slide, and services
// within every bound of a single list whose totals pass the service's: 1,000 slides of 500
// elements, 38 hymns of 1,000 parts with long labels and footers, 10,000 items with long labels
// and 32-stop styles), measured from outside the process: the time from the main window's first
// frame until the UI thread is idle, the UI thread's CPU time after that frame (target: within
// 2 s), and the process's peak memory (target: under 1 GB).
//
// The UI thread is the process's main thread; its CPU time is read from /proc every 50 ms. It
// counts as busy in a 200 ms window in which it used 40 ms or more; "idle_after_first_frame" is
// the end of the last busy window seen while watching (VSP_BENCH_WATCH_SECONDS, 5 s by default).
// A value equal to the watch time means it never went idle. Linux only. The platform is the
// environment's (QT_QPA_PLATFORM, offscreen when unset; run under Xvfb with "xcb" for a real X
// server). VSP_BENCH_STUDIO names another studio executable to measure (an older build).

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <functional>
#include <unistd.h>

namespace {

QByteArray textItem(int n, const QByteArray& content)
{
    return R"({"type":"text","uniqueId":"text_)" + QByteArray::number(n) + R"(","label":"Reading )" +
           QByteArray::number(n) + R"(","content":")" + content + "\"}";
}

QByteArray service(const QByteArray& items)
{
    return R"({"version":1,"title":"Worst case","items":[)" + items + "]}";
}

QByteArray linesOf(int count)
{
    QByteArray content;
    content.reserve(qsizetype(count) * 24);
    for (int i = 0; i < count; ++i) {
        content += (i == 0 ? QByteArray() : QByteArray("\\n")) + "Line " + QByteArray::number(i) + " of the psalm";
    }
    return content;
}

QByteArray oneWordOf1MB() { return service(textItem(1, QByteArray(1 << 20, 'W'))); }

QByteArray textOf100000Slides() { return service(textItem(1, linesOf(400'000))); }

QByteArray textOf1_2MillionLines() { return service(textItem(1, linesOf(1'200'000))); }

QByteArray tenThousandItems()
{
    QByteArray items;
    for (int i = 0; i < 10'000; ++i) {
        items += (i == 0 ? QByteArray() : QByteArray(",")) + textItem(i, "Welcome to evening prayer");
    }
    return service(items);
}

/// A noise PNG just under 64 MiB (it does not compress), as a data URL in a picture item.
QByteArray pictureOf64MiB()
{
    QImage noise(4000, 4000, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        random.fillRange(line, noise.width());
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 100); // stored, not deflated: the size is the pixels'
    return service(R"({"type":"image","uniqueId":"image_1","label":"Photo","imageUrl":"data:image/png;base64,)" +
                   png.toBase64() + R"(","caption":"Our church"})");
}

QByteArray oneWordOf120MB() { return service(textItem(1, QByteArray(120 * 1000 * 1000, 'W'))); }

QByteArray gradientStops(int count)
{
    QByteArray stops;
    stops.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i) {
        stops += (i == 0 ? QByteArray() : QByteArray(",")) + R"({"colorHex":"3B82F6","position":0.)" +
                 QByteArray::number(i % 10) + "}";
    }
    return R"({"version":1,"title":"Stops","slideStyle":{"bgType":"gradient","gradientStops":[)" + stops +
           R"(]},"items":[)" + textItem(1, "Welcome") + "]}";
}

QByteArray stopsOf200000() { return gradientStops(200'000); }
QByteArray stopsOf20000() { return gradientStops(20'000); }

const QByteArray megabyte(1 << 20, 'M');

QByteArray itemLabelOf1MB()
{
    return service(R"({"type":"text","uniqueId":"t","label":")" + megabyte + R"(","content":"Welcome"})");
}

QByteArray hymn(const QByteArray& hymnFields, const QByteArray& partFields)
{
    return service(
        R"({"type":"hymn","uniqueId":"h","viewMode":"lyrics",)" + hymnFields +
        R"("metadata":{"id":"cnmr_205","number":"205","hymnal_id":"cnmr","title":"Amazing Grace"},)"
        R"("portions":[{"uniqueId":"p1",)" +
        partFields + R"("content":"Amazing grace"}]})");
}

QByteArray partLabelOf1MB() { return hymn({}, R"("label":")" + megabyte + R"(",)"); }
QByteArray footerOf1MB()
{
    return hymn(R"("customFooters":{"p1":")" + megabyte + R"("},)", R"("label":"Verse 1",)");
}

QByteArray hymnNumberOf1MB()
{
    return service(
        R"({"type":"hymn","uniqueId":"h","viewMode":"lyrics","metadata":{"id":"cnmr_205","number":")" +
        megabyte + R"(","title":"Amazing Grace"},"portions":[{"uniqueId":"p1","content":"Amazing grace"}]})");
}

QByteArray placeholderTitleOf1MB()
{
    return service(
        R"({"type":"placeholder_hymn","uniqueId":"p","label":"Invitation Hymn","placeholderTitle":")" +
        megabyte + R"("})");
}

QByteArray elementsOf200000()
{
    QByteArray elements;
    elements.reserve(200'000 * 120);
    for (int i = 0; i < 200'000; ++i) {
        elements += (i == 0 ? QByteArray() : QByteArray(",")) + R"({"type":"text","id":"e)" +
                    QByteArray::number(i) + R"(","x":0.1,"y":0.1,"width":0.5,"height":0.2,"text":"Hi"})";
    }
    return service(R"({"type":"text","uniqueId":"t","customElements":[)" + elements + "]}");
}

/// `slides` custom slides of 500 text elements each (the most one slide may hold).
QByteArray customSlidesOf500Elements(int slides)
{
    QByteArray items;
    items.reserve(qsizetype(slides) * 500 * 120);
    for (int n = 0; n < slides; ++n) {
        items += (n == 0 ? QByteArray() : QByteArray(",")) + R"({"type":"text","uniqueId":"t)" +
                 QByteArray::number(n) + R"(","label":"Slide )" + QByteArray::number(n) +
                 R"(","customElements":[)";
        for (int i = 0; i < 500; ++i) {
            items += (i == 0 ? QByteArray() : QByteArray(",")) + R"({"type":"text","id":"e)" +
                     QByteArray::number(i) +
                     R"(","x":0.1,"y":0.1,"width":0.5,"height":0.2,"text":"Hi there"})";
        }
        items += "]}";
    }
    return service(items);
}

QByteArray elementsOn1000Slides() { return customSlidesOf500Elements(1'000); }
/// As many elements as a service may hold: 20 full slides.
QByteArray elementsAtTheirTotal() { return customSlidesOf500Elements(20); }

/// `hymns` hymn items of `parts` offered and arranged parts each; each part's label and footer
/// `labelChars` long.
QByteArray hymnsOfParts(int hymns, int parts, int labelChars)
{
    const QByteArray label(labelChars, 'L');
    const QByteArray footer(labelChars, 'F');
    QByteArray items;
    for (int h = 0; h < hymns; ++h) {
        QByteArray offered;
        QByteArray arranged;
        for (int i = 0; i < parts; ++i) {
            const QByteArray id = "p" + QByteArray::number(i);
            const QByteArray comma = i == 0 ? QByteArray() : QByteArray(",");
            offered += comma + R"({"uniqueId":")" + id + R"(","label":")" + label +
                       R"(","content":"Amazing grace"})";
            arranged += comma + R"({"uniqueId":")" + id + R"(_a","label":")" + label +
                        R"(","content":"Amazing grace","customFooter":")" + footer + "\"}";
        }
        items += (h == 0 ? QByteArray() : QByteArray(",")) + R"({"type":"hymn","uniqueId":"h)" +
                 QByteArray::number(h) +
                 R"(","viewMode":"lyrics","metadata":{"id":"cnmr_205","number":"205","hymnal_id":"cnmr",)"
                 R"("title":"Amazing Grace"},"supportedPortions":[)" +
                 offered + R"(],"portions":[)" + arranged + "]}";
    }
    return service(items);
}

QByteArray hymns38Of1000PartsWithLongLabels() { return hymnsOfParts(38, 1'000, 1'000); }
/// As many parts as a service may hold: 10 hymns of 1,000 offered and 1,000 arranged parts, with
/// labels and footers of 250 characters (7.5 million characters in all).
QByteArray hymnPartsAtTheirTotal() { return hymnsOfParts(10, 1'000, 250); }

/// One hymn of 1,000 parts, the first item, so the properties pane shows its part editor.
QByteArray oneHymnOf1000Parts() { return hymnsOfParts(1, 1'000, 12); }

/// 10,000 items with labels of 1,000 characters and their own styles of `stopsEach` gradient stops.
QByteArray tenThousandItemsWithLongLabelsAndStyles(int stopsEach)
{
    QByteArray stops;
    for (int i = 0; i < stopsEach; ++i) {
        stops += (i == 0 ? QByteArray() : QByteArray(",")) + R"({"colorHex":"3B82F6","position":0.)" +
                 QByteArray::number(i % 10) + "}";
    }
    const QByteArray style = R"("customSlideStyle":{"bgType":"gradient","gradientStops":[)" + stops + "]},";
    const QByteArray label(1'000, 'R');
    QByteArray items;
    for (int n = 0; n < 10'000; ++n) {
        items += (n == 0 ? QByteArray() : QByteArray(",")) + R"({"type":"text","uniqueId":"text_)" +
                 QByteArray::number(n) + R"(","label":")" + label + "\"," + style +
                 R"("content":"Welcome to evening prayer"})";
    }
    return service(items);
}

QByteArray tenThousandItemsWithLongLabelsAnd32StopStyles()
{
    return tenThousandItemsWithLongLabelsAndStyles(32);
}
/// The gradient stops a service may hold: five in each of 10,000 styles.
QByteArray tenThousandItemsWithLongLabelsAnd5StopStyles()
{
    return tenThousandItemsWithLongLabelsAndStyles(5);
}

/// 10,000 text items of 10 slides each: the bounds of items and of slides at once.
QByteArray tenThousandItemsOf100000Slides()
{
    const QByteArray content = linesOf(40);
    QByteArray items;
    items.reserve(10'000 * (content.size() + 60));
    for (int i = 0; i < 10'000; ++i) {
        items += (i == 0 ? QByteArray() : QByteArray(",")) + textItem(i, content);
    }
    return service(items);
}

QByteArray linesOf2MillionOnOneSlide()
{
    return R"({"version":1,"title":"Lines","slideStyle":{"linesPerSlide":2000000},"items":[)" +
           textItem(1, linesOf(2'000'000)) + "]}";
}

struct Figures {
    double firstFrameMs = -1;
    double idleAfterFirstFrameMs = -1;
    double uiCpuAfterFirstFrameMs = 0;
    double peakMemoryMB = 0;
};

/// User and system time of one thread, in ms.
double threadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return -1;
    }
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double peakMemoryMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

Figures startWithAutosave(const QByteArray& autosave, QString& error)
{
    Figures figures;
    QTemporaryDir home;
    const QString support = home.filePath(QStringLiteral(".local/share/Vesperline/Vesperline"));
    QDir().mkpath(support);
    {
        QFile file(QDir(support).filePath(QStringLiteral("autosave_service.json")));
        file.open(QIODevice::WriteOnly);
        file.write(autosave);
    }
    const QString firstFrame = home.filePath(QStringLiteral("first-frame.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("XDG_"))) {
            env.remove(key);
        }
    }
    env.insert(QStringLiteral("HOME"), home.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    env.insert(QStringLiteral("VSP_FIRST_FRAME_PNG"), firstFrame);
    const QString studio = qEnvironmentVariable("VSP_BENCH_STUDIO", QStringLiteral(VSP_APP_EXECUTABLE));
    const int watchSeconds = qEnvironmentVariableIntValue("VSP_BENCH_WATCH_SECONDS");
    const double watchMs = watchSeconds > 0 ? 1000.0 * watchSeconds : 5000.0;

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(studio, {});
    if (!process.waitForStarted(30'000)) {
        error = QStringLiteral("cannot start ") + studio;
        return figures;
    }
    const qint64 pid = process.processId();
    auto ended = [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(0); };
    while (!QFile::exists(firstFrame)) {
        if (ended() || clock.elapsed() > 300'000) {
            error = QStringLiteral("no first frame");
            return figures;
        }
        QThread::msleep(5);
    }
    figures.firstFrameMs = double(clock.elapsed());
    const double cpuAtFirstFrame = threadCpuMs(pid);
    QElapsedTimer sinceFirstFrame;
    sinceFirstFrame.start();
    double windowStartCpu = cpuAtFirstFrame;
    double windowStart = 0;
    double lastBusyEnd = 0;
    double cpu = cpuAtFirstFrame;
    while (sinceFirstFrame.elapsed() < watchMs) {
        QThread::msleep(50);
        if (ended()) {
            error = QStringLiteral("the studio ended");
            break;
        }
        cpu = threadCpuMs(pid);
        figures.peakMemoryMB = std::max(figures.peakMemoryMB, peakMemoryMB(pid));
        const double now = double(sinceFirstFrame.elapsed());
        if (now - windowStart >= 200) {
            if (cpu - windowStartCpu >= 40) {
                lastBusyEnd = now;
            }
            windowStart = now;
            windowStartCpu = cpu;
        }
    }
    figures.idleAfterFirstFrameMs = lastBusyEnd;
    figures.uiCpuAfterFirstFrameMs = cpu - cpuAtFirstFrame;
    process.kill();
    process.waitForFinished(10'000);
    return figures;
}

void run(benchmark::State& state, const std::function<QByteArray()>& make)
{
    const QByteArray autosave = make();
    Figures figures;
    for (auto _ : state) {
        QString error;
        figures = startWithAutosave(autosave, error);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(figures.idleAfterFirstFrameMs / 1000.0);
    }
    state.counters["autosave_MB"] = double(autosave.size()) / 1e6;
    state.counters["first_frame_ms"] = figures.firstFrameMs;
    state.counters["idle_after_first_frame_ms"] = figures.idleAfterFirstFrameMs;
    state.counters["ui_cpu_ms"] = figures.uiCpuAfterFirstFrameMs;
    state.counters["peak_MB"] = figures.peakMemoryMB;
}

void BM_AutosaveOneWordOf1MB(benchmark::State& state) { run(state, oneWordOf1MB); }
void BM_AutosaveTextOf100000Slides(benchmark::State& state) { run(state, textOf100000Slides); }
void BM_AutosaveTenThousandItems(benchmark::State& state) { run(state, tenThousandItems); }
void BM_AutosavePictureOf64MiB(benchmark::State& state) { run(state, pictureOf64MiB); }
void BM_AutosaveTenThousandItemsOf100000Slides(benchmark::State& state)
{
    run(state, tenThousandItemsOf100000Slides);
}
void BM_AutosaveOneHymnOf1000PartsSelected(benchmark::State& state) { run(state, oneHymnOf1000Parts); }
void BM_AutosaveTenThousandItemsWithLongLabelsAnd5StopStyles(benchmark::State& state)
{
    run(state, tenThousandItemsWithLongLabelsAnd5StopStyles);
}
void BM_AutosaveElementsAtTheirTotal(benchmark::State& state) { run(state, elementsAtTheirTotal); }
void BM_AutosaveHymnPartsAtTheirTotal(benchmark::State& state) { run(state, hymnPartsAtTheirTotal); }
void BM_AutosaveRefusedTenThousandItemsWithLongLabelsAnd32StopStyles(benchmark::State& state)
{
    run(state, tenThousandItemsWithLongLabelsAnd32StopStyles);
}
void BM_AutosaveRefused1000SlidesOf500Elements(benchmark::State& state) { run(state, elementsOn1000Slides); }
void BM_AutosaveRefused38HymnsOf1000PartsWithLongLabels(benchmark::State& state)
{
    run(state, hymns38Of1000PartsWithLongLabels);
}
void BM_AutosaveRefusedTextOf1_2MillionLines(benchmark::State& state) { run(state, textOf1_2MillionLines); }
void BM_AutosaveRefusedWordOf120MB(benchmark::State& state) { run(state, oneWordOf120MB); }
void BM_AutosaveRefused200000GradientStops(benchmark::State& state) { run(state, stopsOf200000); }
void BM_AutosaveRefused20000GradientStops(benchmark::State& state) { run(state, stopsOf20000); }
void BM_AutosaveRefusedItemLabelOf1MB(benchmark::State& state) { run(state, itemLabelOf1MB); }
void BM_AutosaveRefusedPartLabelOf1MB(benchmark::State& state) { run(state, partLabelOf1MB); }
void BM_AutosaveRefusedFooterOf1MB(benchmark::State& state) { run(state, footerOf1MB); }
void BM_AutosaveRefusedPlaceholderTitleOf1MB(benchmark::State& state) { run(state, placeholderTitleOf1MB); }
void BM_AutosaveRefusedHymnNumberOf1MB(benchmark::State& state) { run(state, hymnNumberOf1MB); }
void BM_AutosaveRefused200000ElementsOnOneSlide(benchmark::State& state) { run(state, elementsOf200000); }
void BM_AutosaveRefused2MillionLinesOnOneSlide(benchmark::State& state)
{
    run(state, linesOf2MillionOnOneSlide);
}

} // namespace

BENCHMARK(BM_AutosaveOneWordOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveTextOf100000Slides)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveTenThousandItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosavePictureOf64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveTenThousandItemsOf100000Slides)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveOneHymnOf1000PartsSelected)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveTenThousandItemsWithLongLabelsAnd5StopStyles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveElementsAtTheirTotal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveHymnPartsAtTheirTotal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefusedTenThousandItemsWithLongLabelsAnd32StopStyles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefused1000SlidesOf500Elements)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefused38HymnsOf1000PartsWithLongLabels)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefusedTextOf1_2MillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefusedWordOf120MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefused200000GradientStops)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefused20000GradientStops)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefusedItemLabelOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefusedPartLabelOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefusedFooterOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefusedPlaceholderTitleOf1MB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefusedHymnNumberOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutosaveRefused200000ElementsOnOneSlide)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AutosaveRefused2MillionLinesOnOneSlide)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
