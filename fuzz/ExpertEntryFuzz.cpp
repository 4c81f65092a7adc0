// Whatever a user can type or paste into the quick-add field goes through the expert-entry parser
// on every keystroke. Besides not crashing, the parse must agree with itself.

#include "studio/ExpertEntryParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using vsp::ExpertEntryParser;

// A broken promise must crash, so that libFuzzer keeps the input.
void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// UTF-8 text mutates well towards the grammar's tokens. A leading 0x00 byte makes the rest raw
// UTF-16 code units instead, so that the half surrogate pairs a field can hold are reached too.
QString lineFrom(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 0) {
        QString line(static_cast<qsizetype>((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(line.data(), data + 1, static_cast<std::size_t>(line.size()) * sizeof(QChar));
        return line;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Writes sections back as a line that must parse to the same sections.
QString lineOf(const QList<vsp::ExpertEntrySection>& sections)
{
    QString line;
    for (const auto& section : sections) {
        line += section.head;
        if (section.tail) {
            line += u':' + *section.tail;
        }
        line += u';';
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = lineFrom(data, size);
    const vsp::ExpertEntryParse parsed = ExpertEntryParser::parseLine(line);
    const std::optional<vsp::ExpertEntryFailure> failure = ExpertEntryParser::failure(line);
    require(failure == parsed.failure);
    require(ExpertEntryParser::validator(line) == (failure ? std::optional(failure->message) : std::nullopt));

    if (failure) {
        require(parsed.sections.isEmpty());
        // A rejected line always has text left at the failure, and the highlight never starts
        // between the two halves of a surrogate pair.
        const qsizetype at = failure->position;
        require(at >= 0 && at < line.size());
        require(at == 0 || !(line.at(at - 1).isHighSurrogate() && line.at(at).isLowSurrogate()));
        return 0;
    }
    require(parsed.sections.isEmpty() == line.isEmpty());
    for (const auto& section : parsed.sections) {
        require(!section.head.isEmpty());
        const vsp::ExpertEntryRequest request = ExpertEntryParser::request(section);
        if (const auto* hymn = std::get_if<vsp::ExpertEntryHymnReference>(&request)) {
            const qsizetype codes = section.tail ? section.tail->size() : 0;
            require(hymn->partLabels ? hymn->partLabels->size() == codes : codes == 0);
        }
    }
    require(ExpertEntryParser::parse(lineOf(parsed.sections)) == parsed.sections);
    return 0;
}
