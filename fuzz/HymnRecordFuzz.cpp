// Hymn records arrive from downloads, cache rows and user files. Whatever the bytes, the reader
// either refuses them or reads every field without touching memory outside the buffer.

#include "hymns/Hymn.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A broken promise must crash, so that libFuzzer keeps the input.
void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<vsp::Hymn> hymn = vsp::Hymn::tryFromBytes(bytes);
    // Verification is a pure function of the bytes, also when they start mid-allocation.
    QByteArray shifted = QByteArray(1, 'x') + bytes;
    shifted.remove(0, 1);
    require(vsp::Hymn::tryFromBytes(shifted).has_value() == hymn.has_value());
    if (!hymn) {
        return 0;
    }
    try {
        // The text form reads every field of every table.
        require(hymn->toString().startsWith(QStringLiteral("Hymn{id: ")));
    } catch (const vsp::HymnEnumError&) {
        // An unknown enumerator is reported, not read.
    }
    return 0;
}
