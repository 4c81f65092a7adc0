// Decoding pictures from outside as the slide views do: a camera photo (JPEG, 6000 x 4000) and
// an RGB PNG of 16000 x 16000 pixels in a file of 750 KB, which decodes every pixel at any target
// size (it is refused by its header now; it cost seconds of CPU per decode).

#include "HugePng.h"
#include "render/PictureDecoder.h"

#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

void BM_DecodePngOf16000x16000(benchmark::State& state)
{
    const QByteArray png = vsp::test::hugeBlackPng(16000, 16000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsp::decodePicture(png));
    }
}
BENCHMARK(BM_DecodePngOf16000x16000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeCameraJpeg(benchmark::State& state)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            line[x] = qRgb(x * 255 / 6000, y * 255 / 4000, (x ^ y) & 0xFF);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    QSize decoded;
    for (auto _ : state) {
        decoded = vsp::decodePicture(jpeg).size();
    }
    state.counters["decoded_width"] = decoded.width();
}
BENCHMARK(BM_DecodeCameraJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
