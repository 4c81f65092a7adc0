// A developer's tool: puts a custom hymn with a sheet-music page per part into the hymn cache of
// the current HOME, as an import leaves it, so a trial of the studio under a fresh home has a
// hymn whose pictures can be lost or restored ("seed_custom_hymn"; then search "Evening").

#include "database/AppDatabase.h"
#include "hymns/HymnObjectBuilder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

QByteArray page(const QString& label)
{
    QImage image(QSize(850, 1100), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int staff = 0; staff < 8; ++staff) {
        for (int line = 0; line < 5; ++line) {
            const int y = 140 + staff * 115 + line * 12;
            painter.drawLine(60, y, 790, y);
        }
    }
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(QRect(0, 30, 850, 80), Qt::AlignCenter, QStringLiteral("Evening Hymn - ") + label);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vesperline"));
    QCoreApplication::setApplicationName(QStringLiteral("Vesperline"));
    QList<vsp::HymnPartObjectBuilder> parts;
    for (const QString& label : {QStringLiteral("Verse 1"), QStringLiteral("Verse 2")}) {
        parts.append(vsp::HymnPartObjectBuilder{
            .type = label.endsWith(u'1') ? vsp::HymnPartype::Verse1 : vsp::HymnPartype::Verse2,
            .label = label,
            .content = QStringLiteral("Glory to thee, my God, this night"),
            .assets = QList<vsp::AssetFileObjectBuilder>{{.data = page(label)}}});
    }
    const QString id = QStringLiteral("custom_evening_hymn");
    const QByteArray record =
        vsp::HymnObjectBuilder{.id = id,
                               .title = QStringLiteral("Evening Hymn"),
                               .number = QStringLiteral("E1"),
                               .hymnal = vsp::HymnalObjectBuilder{.id = QStringLiteral("custom")},
                               .parts = parts}
            .toBytes();
    QFuture<void> done =
        vsp::appDatabase().hymnsCache().insertOrUpdate({.id = id, .flatbufferBytes = record});
    done.waitForFinished();
    std::printf("seeded %s (%lld bytes)\n", qPrintable(id), static_cast<long long>(record.size()));
    return 0;
}
