// Building and saving a presentation of 100 slides, each with its own full-slide 1920 x 1080 PNG,
// through the object layer and the native library, against the floor: the same picture bytes
// written as a plain ZIP with libzip. Run from the source tree (build/lib is searched) or with
// TAMARIND_LIB_PATH pointing at libtamarind.so.
#include "export/PptxFile.h"
#include "model/RegularFile.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zip.h>

namespace {

constexpr int slideCount = 100;

// Distinct slide-like pictures: a gradient with soft shapes in colours of their own.
const std::vector<QByteArray>& pictures()
{
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> out;
        QRandomGenerator random(2026);
        for (int i = 0; i < slideCount; ++i) {
            QImage image(1920, 1080, QImage::Format_RGB32);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, 1920, 1080);
            g.setColorAt(0, QColor::fromHsv(i * 3 % 360, 180, 90));
            g.setColorAt(1, QColor::fromHsv((i * 3 + 120) % 360, 200, 200));
            p.fillRect(image.rect(), g);
            p.setPen(Qt::NoPen);
            for (int k = 0; k < 24; ++k) {
                p.setBrush(QColor::fromHsv(random.bounded(360), 120, 230, 90));
                p.drawEllipse(QPointF(random.bounded(1920), random.bounded(1080)), random.bounded(40, 300),
                              random.bounded(40, 300));
            }
            p.end();
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            out.push_back(buffer.data());
        }
        return out;
    }();
    return all;
}

qint64 totalBytes()
{
    qint64 sum = 0;
    for (const auto& p : pictures()) {
        sum += p.size();
    }
    return sum;
}

// range(0): 1 also writes the file (through a flushed temporary file), 0 stops at the bytes.
void BM_Pptx_100Slides_1920x1080Png_BuildAndSave(benchmark::State& state)
{
    const bool write = state.range(0) != 0;
    const auto& all = pictures();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pptx"));
    qint64 written = 0;
    for (auto _ : state) {
        PptxFile file = PptxFile::blank();
        file.setSlideSize(9144000, 5143500);
        for (const QByteArray& picture : all) {
            file.addSlide().addImageMem(picture, 0, 0, 9144000, 5143500);
        }
        const QByteArray bytes = file.toBytes();
        if (write) {
            vsp::writeFileAtomically(path, bytes);
        }
        file.close();
        written = bytes.size();
    }
    state.counters["file_MB"] = static_cast<double>(written) / 1e6;
    state.counters["pictures_MB"] = static_cast<double>(totalBytes()) / 1e6;
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_Pptx_100Slides_1920x1080Png_BuildAndSave)
    ->ArgName("write")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the same picture bytes stored in a ZIP file by libzip, nothing else.
void BM_PlainZip_SamePictureBytes(benchmark::State& state)
{
    const auto& all = pictures();
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("bench.zip")).toLocal8Bit();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (std::size_t i = 0; i < all.size(); ++i) {
            zip_source_t* src =
                zip_source_buffer(archive, all[i].constData(), static_cast<zip_uint64_t>(all[i].size()), 0);
            const std::string name = "image" + std::to_string(i + 1) + ".png";
            const zip_int64_t index = zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (zip_close(archive) != 0) {
            state.SkipWithError("zip_close failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_PlainZip_SamePictureBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
