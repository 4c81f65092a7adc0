#include "remote/EventStreamText.h"

#include "remote/WebSocketText.h"

#include <QByteArray>
#include <QList>

namespace vsp::remote {

bool acceptsGzip(std::string_view acceptEncoding)
{
    for (const QByteArray& coding :
         QByteArray(acceptEncoding.data(), qsizetype(acceptEncoding.size())).toLower().split(',')) {
        const QList<QByteArray> parts = coding.split(';');
        const QByteArray name = parts.front().trimmed();
        if (name != "gzip" && name != "x-gzip") {
            continue;
        }
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed();
            if (parameter.startsWith("q=")) {
                bool ok = false;
                const double weight = parameter.mid(2).trimmed().toDouble(&ok);
                refused = !ok || weight <= 0.0;
            }
        }
        if (!refused) {
            return true;
        }
    }
    return false;
}

const std::string& gzipStreamHeader()
{
    // Magic, deflate, no flags, no time, no extra flags, unknown system.
    static const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    return header;
}

std::string gzipEventPiece(std::string_view text, int level) { return deflateFlushed(text, level, 15); }

} // namespace vsp::remote
