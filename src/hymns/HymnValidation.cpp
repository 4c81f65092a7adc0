#include "hymns/HymnValidation.h"

#include "hymns/Hymn.h"
#include "model/Logger.h"
#include "model/RecordLimits.h"

#include <algorithm>

namespace vsp {

namespace {

bool notEmpty(const std::optional<QByteArray>& data) { return data && !data->isEmpty(); }

bool hasScoreAssets(const HymnPart& part)
{
    if (const auto assets = part.assets()) {
        for (const AssetFile& asset : *assets) {
            if (notEmpty(asset.data())) {
                return true;
            }
        }
    }
    const auto pdf = part.slidesPdf();
    return pdf && notEmpty(pdf->data());
}

/// Walks a record's texts and keeps the first bound one passes.
class RecordCheck {
public:
    std::optional<QString> take() { return std::move(breach_); }

    void count(const char* what, std::size_t n, std::size_t most)
    {
        if (!breach_) {
            breach_ = countLimitBreach(what, n, most);
        }
    }

    void text(const char* what, const flatbuffers::String* value, qsizetype most)
    {
        // A text has no more UTF-16 units than UTF-8 bytes: one whose bytes fit is not decoded.
        if (breach_ || value == nullptr || qsizetype(value->size()) <= most) {
            return;
        }
        breach_ = textLimitBreach(what, QString::fromUtf8(value->c_str(), qsizetype(value->size())), most);
    }
    void line(const char* what, const flatbuffers::String* value) { text(what, value, kMaxServiceLineChars); }

private:
    std::optional<QString> breach_;
};

} // namespace

std::optional<QString> hymnRecordLimitBreach(const Hymn& hymn)
{
    const fb::Hymn& record = hymn.raw();
    RecordCheck check;
    const auto* parts = record.parts();
    check.count("parts in one hymn", parts != nullptr ? parts->size() : 0, kMaxHymnParts);
    check.line("a hymn id", record.id());
    check.line("a hymn title", record.title());
    check.line("a hymn number", record.number());
    if (const fb::Hymnal* hymnal = record.hymnal()) {
        check.line("a hymnal id", hymnal->id());
        check.line("a hymnal title", hymnal->title());
    }
    if (parts != nullptr) {
        // Each page is a slide of the hymn shown as sheet music: a record of many pages would
        // pass a service's slide bound through a single item. Counted from the vectors' sizes,
        // no picture is read.
        std::size_t pages = 0;
        for (const fb::HymnPart* part : *parts) {
            check.line("a hymn part label", part->label());
            check.text("a hymn part's lyrics", part->content(), kMaxServiceTextChars);
            const std::size_t partPages = part->assets() != nullptr ? part->assets()->size() : 0;
            check.count("page pictures in one hymn part", partPages, kMaxHymnPartPages);
            pages += partPages;
        }
        check.count("page pictures in one hymn", pages, kMaxHymnPages);
    }
    return check.take();
}

bool isValidHymnFlatBuffer(const QByteArray& bytes, bool requireScoreAssets)
{
    if (bytes.size() < 16) {
        return false;
    }
    try {
        const Hymn hymn = Hymn::fromBytes(bytes);
        // Before the parts are listed: a record of 100,000 parts is refused for its count alone.
        if (const std::optional<QString> breach = hymnRecordLimitBreach(hymn)) {
            log::Logger::get(QStringLiteral("vsp.hymns"))
                .log(log::Level::Fine,
                     QStringLiteral("Hymn record beyond the studio's bounds (%1 bytes): the hymn has %2")
                         .arg(bytes.size())
                         .arg(*breach));
            return false;
        }
        const auto parts = hymn.parts();
        if (!parts || parts->isEmpty()) {
            return false;
        }
        if (!requireScoreAssets) {
            return true;
        }
        return std::any_of(parts->begin(), parts->end(), hasScoreAssets);
    } catch (const std::exception& e) {
        log::Logger::get(QStringLiteral("vsp.hymns"))
            .log(log::Level::Fine,
                 QStringLiteral("Invalid hymn FlatBuffer payload (%1 bytes)").arg(bytes.size()),
                 log::ErrorInfo::from(e));
        return false;
    }
}

bool isCustomHymnId(const QString& id) { return id.contains(QStringLiteral("custom")); }

} // namespace vsp
