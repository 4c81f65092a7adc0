// Service files come from anyone (e-mailed, downloaded, on a USB stick) and the autosave is read
// back at every start. Whatever the bytes, both readers refuse them with an exception or give a
// document; they never crash, recurse without a bound or allocate without one. A document they
// give is written and read again, as the next autosave would be.

#include "documents/AutosaveRows.h"
#include "documents/ServiceFileReader.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

void writeAndReadAgain(const vsp::ServiceOrderDocument& document)
{
    const QByteArray text = QByteArray::fromStdString(vsp::toJson(document).dump(2));
    try {
        (void)vsp::readServiceFileText(text);
        (void)vsp::documentFromAutosaveRows(vsp::autosaveRowsFromDocument(document));
    } catch (const std::exception&) {
        // A document may hold what its own JSON form refuses (a number beyond JSON's range);
        // refusing it is an answer, crashing is not.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The file reader: a service file, or the autosave file.
    try {
        writeAndReadAgain(vsp::readServiceFileText(bytes));
    } catch (const std::exception&) {
    }

    // The autosave rows: the first line is the settings column, every further line one item.
    const QList<QByteArray> lines = bytes.split('\n');
    vsp::AutosaveRows rows{.title = QStringLiteral("fuzz"),
                           .settingsJson = QString::fromUtf8(lines.value(0)),
                           .lastModifiedAt = {},
                           .items = {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        rows.items.push_back(vsp::AutosaveItemRow{.id = QString::number(i),
                                                  .itemType = QStringLiteral("text"),
                                                  .sortOrder = lines.size() - i,
                                                  .metadataJson = QString::fromUtf8(lines[i])});
    }
    try {
        writeAndReadAgain(vsp::documentFromAutosaveRows(rows));
    } catch (const std::exception&) {
    }
    return 0;
}
