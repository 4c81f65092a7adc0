#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vsp::test {

/// A PDF of `pages` A4 portrait pages, each filled edge to edge with `fill`. `tag` goes into the
/// document's metadata, so PDFs with different tags differ in their bytes.
inline QByteArray makePdf(int pages, const QString& tag = QStringLiteral("vsp"), QColor fill = Qt::black)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(tag);
        writer.setTitle(tag);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) {
                writer.newPage();
            }
            painter.fillRect(QRect(0, 0, writer.width(), writer.height()), fill);
        }
    }
    return bytes;
}

} // namespace vsp::test
