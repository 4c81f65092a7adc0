/*
 * Turns one hymn's catalogue entry into the portions that can be shown. A HymnFetch object drives
 * this as a chain of callbacks: cache row, then download host, then API host, where a complete
 * record ends the chain early and a refetch leaves out the cache lookup. Whichever record wins,
 * fresh, cached, spare or built-in, goes through hymnPortionDataFromRecord, which splits it into
 * portions, sorts them and arranges a sequence. On the way the object gathers a spare record and
 * the most telling problem. Each path must end in deliver or fail, which settle the promise and
 * dispose of the object.
 */
#include "hymns/HymnPortionData.h"

#include "database/AppDatabase.h"
#include "hymns/Hymn.h"
#include "hymns/HymnObjectBuilder.h"
#include "hymns/HymnValidation.h"
#include "hymns/PortionOrder.h"
#include "model/Clock.h"
#include "model/Logger.h"
#include "net/HttpClient.h"

#include <QHash>
#include <QObject>
#include <QPromise>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vsp {

namespace {

const log::Logger& portionLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.hymns"));
    return logger;
}

const QString defaultHymnalTitle = QStringLiteral("Cantorium");

QString normalised(const QString& label) { return label.trimmed().toLower(); }

PortionItem titlePortion(const QString& id, const Hymn& hymn)
{
    const auto hymnal = hymn.hymnal();
    // A hymn without a hymnal and a hymnal without a title both get the default; a title that is
    // present but empty is kept.
    const QString hymnalTitle = hymnal ? hymnal->title().value_or(defaultHymnalTitle) : defaultHymnalTitle;
    QList<QByteArray> assets;
    if (const auto slide = hymn.titleSlide()) {
        if (auto data = slide->data(); data && !data->isEmpty()) {
            assets.append(*data);
        }
    }
    // For number 205, title Amazing Grace and no hymnal the content is "205 • Amazing Grace" with
    // "Cantorium" on the second line. The separator stays even if the number is absent.
    return PortionItem{
        .uniqueId = QStringLiteral("title_") + id,
        .label = QStringLiteral("Title Slide"),
        .content = hymn.number().value_or(QString()) + QStringLiteral(" • ") +
                   hymn.title().value_or(QString()) + QLatin1Char('\n') + hymnalTitle,
        .isTitle = true,
        .assets = assets,
        .embeddedBranding = hymn.embeddedBranding(),
        .isEnabled = true,
    };
}

// The index is the part's place in the record, counted from 0 before any sorting, so the id stays
// tied to the record: the first part of hymn 205 is "part_205_0". Without a label that part is
// shown as "Portion 1".
PortionItem partPortion(const QString& id, qsizetype index, const HymnPart& part, bool embeddedBranding)
{
    QList<QByteArray> pages;
    if (const auto assets = part.assets()) {
        for (const AssetFile& asset : *assets) {
            // Assets without data are passed over, so a page's place in pages can be lower than
            // its place in the record.
            if (auto data = asset.data()) {
                pages.append(*data);
            }
        }
    }
    QByteArray pdf;
    if (const auto slidesPdf = part.slidesPdf()) {
        pdf = slidesPdf->data().value_or(QByteArray());
    }
    return PortionItem{
        .uniqueId = QStringLiteral("part_%1_%2").arg(id).arg(index),
        .label = part.label().value_or(QStringLiteral("Portion %1").arg(index + 1)),
        .content = part.content().value_or(QString()),
        .isTitle = false,
        .assets = pages,
        .pdfBytes = pdf,
        .embeddedBranding = embeddedBranding,
        .isEnabled = true,
    };
}

/// The supported portions by normalised label (the first of equal labels) and the first title
/// portion, so an arrangement of n entries over m portions is looked up in n + m steps.
class PortionIndex {
public:
    explicit PortionIndex(const QList<PortionItem>& supported)
        : supported_(supported)
    {
        byLabel_.reserve(supported.size());
        for (qsizetype i = 0; i < supported.size(); ++i) {
            const QString key = normalised(supported[i].label);
            if (!byLabel_.contains(key)) {
                byLabel_.insert(key, i);
            }
            if (title_ < 0 && supported[i].isTitle) {
                title_ = i;
            }
        }
    }

    // Tries an equal label, then the title portion for a label that contains "title", then the
    // first portion. "Title" does not equal "title slide" but reaches it by the second step; a
    // "Bridge" the hymn lacks gets the first portion. That last step needs a list that is not
    // empty, which hymnPortionDataFromRecord ensures by adding the title portion.
    const PortionItem& portionFor(const QString& label) const
    {
        if (const auto found = byLabel_.constFind(normalised(label)); found != byLabel_.constEnd()) {
            return supported_[*found];
        }
        if (title_ >= 0 && label.toLower().contains(QStringLiteral("title"))) {
            return supported_[title_];
        }
        return supported_.first();
    }

private:
    // A reference, not a copy, and byLabel_ holds positions in it: the list must outlive the index
    // and stay unchanged meanwhile.
    const QList<PortionItem>& supported_;
    QHash<QString, qsizetype> byLabel_;
    qsizetype title_ = -1;
};

log::ErrorInfo errorOf(const net::HttpError& error)
{
    return log::ErrorInfo{.text = error.message, .type = QStringLiteral("vsp::net::HttpError")};
}

/// One run of fetchHymnPortionData: a chain of asynchronous steps on the UI thread. Owns
/// itself and goes when it has delivered.
class HymnFetch : public QObject {
public:
    enum class Mode { cacheFirst, refetch };

    HymnFetch(HymnMetadata metadata, FetchHymnOptions options, Mode mode)
        : metadata_(std::move(metadata))
        , options_(std::move(options))
        , database_(options_.database ? *options_.database : appDatabase())
        , http_(options_.http ? *options_.http : net::httpClient())
        , custom_(metadata_.isCustom || isCustomHymnId(metadata_.id))
        , refetch_(mode == Mode::refetch)
    {
        promise_.start();
    }

    QFuture<HymnPortionData> future() { return promise_.future(); }

    // To be called once, after future() has been taken. A refetch goes straight to the hosts, so
    // the cached row is neither read nor removed and survives a failed download.
    void start()
    {
        if (refetch_) {
            downloadFromDownloadHost();
            return;
        }
        database_.hymnsCache()
            .selectById(metadata_.id)
            .then(this, [this](QFuture<std::optional<HymnsCacheData>> f) {
                std::optional<HymnsCacheData> row;
                try {
                    // The continuation takes the future itself so that it also runs after a failed
                    // lookup; result() then rethrows. A cache that cannot be read fails the whole
                    // fetch instead of falling through to a download.
                    row = f.result();
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
                afterCacheLookup(row);
            });
    }

private:
    const QString& id() const { return metadata_.id; }

    void afterCacheLookup(const std::optional<HymnsCacheData>& row)
    {
        if (!row) {
            downloadFromDownloadHost();
            return;
        }
        if (isValidHymnFlatBuffer(row->flatbufferBytes, !custom_)) {
            deliver(row->flatbufferBytes, false);
            return;
        }
        portionLog().warning(
            QStringLiteral("Cached hymn %1 is corrupt or missing score assets; removing bad cache "
                           "entry and re-downloading")
                .arg(id()));
        // The download starts only after the removal has ended, so a late delete cannot take away
        // the row that storeAndDeliver writes. A failed removal does not stop the download.
        deleteCachedHymn(id(), &database_).then(this, [this](QFuture<void>) { downloadFromDownloadHost(); });
    }

    net::HttpRequest request(net::Host host, const QString& path, std::chrono::milliseconds timeout) const
    {
        net::HttpRequest r{.method = QByteArrayLiteral("GET"),
                           .host = host,
                           .path = path,
                           .timeout = timeout,
                           // A hymn record carries its page pictures.
                           .maxResponseBytes = net::kMaxDownloadBytes};
        if (options_.authToken) {
            r.headers.push_back(
                {QByteArrayLiteral("Authorization"), "Bearer " + options_.authToken->toUtf8()});
        }
        return r;
    }

    /// The body of a 200 answer that is not empty, else nothing (logged at FINE for errors).
    std::optional<QByteArray> bodyOf(const net::HttpResult& result, const QString& failureLine)
    {
        if (!result.hasResponse()) {
            portionLog().log(log::Level::Fine, failureLine, errorOf(result.error()));
            switch (result.error().kind) {
            case net::HttpErrorKind::NotConfigured:
                noteProblem(Problem::notConfigured, {});
                break;
            case net::HttpErrorKind::Timeout:
                noteProblem(Problem::timedOut, {});
                break;
            case net::HttpErrorKind::TooLarge:
                noteProblem(Problem::tooLarge, {});
                break;
            case net::HttpErrorKind::InvalidAddress:
            case net::HttpErrorKind::Network:
            case net::HttpErrorKind::Cancelled:
                noteProblem(Problem::unreachable, {});
                break;
            }
            return std::nullopt;
        }
        const net::HttpResponse& response = result.response();
        // The status is tested first, so a 404 with an empty body is noted as "answered with
        // status 404". Another success code, such as 204, counts as a refusal too.
        if (response.status != 200 || response.body.isEmpty()) {
            noteProblem(Problem::refused, response.status != 200
                                              ? QStringLiteral("answered with status %1").arg(response.status)
                                              : QStringLiteral("sent an empty answer"));
            return std::nullopt;
        }
        return response.body;
    }

    /// Whether a record that verified is the one asked for: a catalogue that answers with
    /// another hymn's record (or one without an id) must not put it in this hymn's place. A
    /// custom hymn's id is made when it is imported (from its record's id or its file name), so
    /// its record is not held to it.
    bool isRecordOfThisHymn(const QByteArray& body) const
    {
        if (custom_) {
            return true;
        }
        // Only the id in the record is trimmed, so " 205 " matches 205. A record without an id
        // compares as an empty string and cannot match, since startFetch turns away empty ids.
        const std::optional<Hymn> hymn = Hymn::tryFromBytes(body);
        return hymn && hymn->id().value_or(QString()).trimmed() == id();
    }

    /// Takes a 200 answer's body: delivers it when it is this hymn's complete record, keeps a
    /// readable incomplete one as the spare, notes the problem otherwise. True when delivered.
    bool takeRecord(const QByteArray& body, const QString& host)
    {
        // Bounds come first, so a record past them becomes neither the result nor the spare. Bytes
        // that do not parse skip this block, fail both checks below and end as invalid.
        if (const std::optional<Hymn> hymn = Hymn::tryFromBytes(body)) {
            if (const std::optional<QString> breach = hymnRecordLimitBreach(*hymn)) {
                noteProblem(Problem::beyondBounds, *breach);
                portionLog().warning(
                    QStringLiteral("%1 returned a record for %2 beyond the studio's bounds (the "
                                   "hymn has %3); not taken")
                        .arg(host, id(), *breach));
                return false;
            }
        }
        // Two grades: complete is the strict check, which for downloads includes score assets, and
        // readable drops that demand. For a custom hymn both are the same check, so it never
        // leaves a spare.
        const bool complete = isValidHymnFlatBuffer(body, !custom_);
        const bool readable = complete || isValidHymnFlatBuffer(body, false);
        // Asked before anything is stored, so another hymn's record is not cached under this id
        // and cannot become the spare.
        if (readable && !isRecordOfThisHymn(body)) {
            noteProblem(Problem::otherHymn, {});
            portionLog().warning(
                QStringLiteral("%1 returned the record of another hymn for %2; not taken").arg(host, id()));
            return false;
        }
        if (complete) {
            storeAndDeliver(body);
            return true;
        }
        noteProblem(Problem::invalid, {});
        portionLog().warning(QStringLiteral("%1 returned corrupt or incomplete hymn.fb for %2 (%3 bytes); %4")
                               .arg(host, id())
                               .arg(body.size())
                               .arg(host == QLatin1String("CDN") ? QStringLiteral("trying API fallback")
                                                                 : QStringLiteral("skipping cache write")));
        if (!spare_ && readable) {
            spare_ = body;
        }
        return false;
    }

    // Why no complete record came; the most telling reason of the two hosts wins.
    enum class Problem {
        // The order is the rank that noteProblem compares, least telling first, so a new value
        // must be placed by weight and given a text in problemText. With one host timed out and
        // the other answering 404, refused wins.
        none,
        notConfigured,
        unreachable,
        timedOut,
        refused,
        tooLarge,
        invalid,
        beyondBounds,
        otherHymn
    };
    void noteProblem(Problem problem, const QString& detail)
    {
        // Strictly greater, so of two equal problems the first keeps its detail: 404 from the
        // first host and 500 from the second is reported as 404.
        if (problem > problem_) {
            problem_ = problem;
            problemDetail_ = detail;
        }
    }
    QString problemText() const
    {
        switch (problem_) {
        case Problem::otherHymn:
            return QStringLiteral("the catalogue sent the record of another hymn");
        case Problem::invalid:
            return QStringLiteral("the catalogue sent an incomplete or damaged record");
        case Problem::beyondBounds:
            return QStringLiteral(
                       "the catalogue sent a record beyond what the studio can show (the hymn has %1)")
                .arg(problemDetail_);
        case Problem::tooLarge:
            return QStringLiteral("the catalogue sent a record larger than the %1 MiB a download may take")
                .arg(net::kMaxDownloadBytes / (1024 * 1024));
        case Problem::refused:
            return QStringLiteral("the catalogue %1").arg(problemDetail_);
        case Problem::timedOut:
            return QStringLiteral("the catalogue did not answer in time");
        case Problem::notConfigured:
            return QStringLiteral(
                "no catalogue host is configured in this build, so hymns cannot be downloaded");
        case Problem::unreachable:
        case Problem::none:
            break;
        }
        return QStringLiteral("the catalogue could not be reached");
    }

    void downloadFromDownloadHost()
    {
        const QString path =
            QStringLiteral("/hymns/") + net::encodePathSegment(id()) + QStringLiteral("/hymn.fb");
        http_.send(request(net::Host::CatalogDownload, path, hymnDownloadHostTimeout), this,
                   [this](const net::HttpResult& result) {
                       const auto body =
                           bodyOf(result, QStringLiteral("CDN hymn fetch failed for %1").arg(id()));
                       // True means the write and the delivery are under way; going on to the
                       // second host as well would settle the promise twice.
                       if (body && takeRecord(*body, QStringLiteral("CDN"))) {
                           return;
                       }
                       downloadFromApiHost();
                   });
    }

    void downloadFromApiHost()
    {
        const QString path = QStringLiteral("/v1/hymns/downloads/") + net::encodePathSegment(id());
        http_.send(request(net::Host::CatalogApi, path, hymnApiHostTimeout), this,
                   [this](const net::HttpResult& result) {
                       const auto body =
                           bodyOf(result, QStringLiteral("API hymn fetch failed for %1").arg(id()));
                       if (body && takeRecord(*body, QStringLiteral("API"))) {
                           return;
                       }
                       withoutCompletePayload();
                   });
    }

    void storeAndDeliver(const QByteArray& payload)
    {
        // Delivery waits for the write, so a caller that reads the cache after its future finishes
        // finds the new row unless the write failed. In a cache-first fetch a failed write costs
        // only the offline copy and the hymn is still delivered.
        database_.hymnsCache()
            .insertOrUpdate({.id = id(), .flatbufferBytes = payload, .cachedAt = DateTime::now()})
            .then(this, [this, payload](QFuture<void> f) {
                try {
                    f.waitForFinished();
                } catch (const std::exception& e) {
                    portionLog().warning(QStringLiteral("Failed to cache downloaded hymn %1").arg(id()),
                                       log::ErrorInfo::from(e));
                    if (refetch_) {
                        // An update that did not reach the cache must not be reported as one.
                        failUpdate(QStringLiteral("the hymn cache could not be written"));
                        return;
                    }
                }
                deliver(payload, false);
            });
    }

    void withoutCompletePayload()
    {
        // A refetch ends here even when a spare exists, so an incomplete record never takes the
        // place of the cached copy.
        if (refetch_) {
            portionLog().warning(QStringLiteral("Update of hymn %1 failed (%2); the cached copy stays")
                                   .arg(id(), problemText()));
            failUpdate(problemText());
            return;
        }
        // Neither the spare nor the sample is written to the cache, so the next cache-first fetch
        // asks the hosts again.
        if (spare_) {
            deliver(*spare_, false);
            return;
        }
        portionLog().warning(
            QStringLiteral("Hymn %1 (\"%2\") is not in the hymn cache and no catalogue host returned "
                           "it; showing the built-in sample hymn in its place")
                .arg(id(), metadata_.title));
        deliver(generateFallbackFlatbuffer(metadata_), true);
    }

    void deliver(const QByteArray& payload, bool isFallback)
    {
        // Splitting the record can throw, so it runs inside the try and the error reaches the
        // caller through the future instead of leaving the callback.
        try {
            HymnPortionData data = hymnPortionDataFromRecord(metadata_, payload, options_.selectedPartLabels);
            data.isFallback = isFallback;
            if (isFallback) {
                data.notDeliveredReason = problemText();
            }
            promise_.addResult(std::move(data));
            promise_.finish();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        // Deferred, because this runs inside a continuation or reply callback of the same object.
        deleteLater();
    }

    void failUpdate(const QString& reason)
    {
        fail(std::make_exception_ptr(
            HymnUpdateError((reason + QStringLiteral("; the offline copy was kept")).toStdString())));
    }

    void fail(std::exception_ptr error)
    {
        promise_.setException(error);
        promise_.finish();
        deleteLater();
    }

    // Members are initialised in the order declared here: metadata_ and options_ must stay first
    // because the references and flags below are worked out from them.
    HymnMetadata metadata_;
    FetchHymnOptions options_;
    AppDatabase& database_;
    net::HttpClient& http_;
    // Either sign is enough: the flag in the entry or an id that isCustomHymnId accepts. It
    // relaxes two checks: score assets are not required, and the record may carry another id.
    const bool custom_;
    const bool refetch_;
    Problem problem_ = Problem::none;
    QString problemDetail_;
    std::optional<QByteArray> spare_;
    QPromise<HymnPortionData> promise_;
};

/// Starts a fetch of `metadata`; a hymn without an id fails at once with `noId` and asks no host.
template <class E>
QFuture<HymnPortionData> startFetch(const HymnMetadata& metadata, FetchHymnOptions options,
                                    HymnFetch::Mode mode, E noId)
{
    // The error is passed by its own type E because make_exception_ptr stores the static type;
    // passed as a std::exception it would lose the class that callers catch.
    if (metadata.id.isEmpty()) {
        return QtFuture::makeExceptionalFuture<HymnPortionData>(std::make_exception_ptr(std::move(noId)));
    }
    auto* fetch = new HymnFetch(metadata, std::move(options), mode);
    QFuture<HymnPortionData> future = fetch->future();
    fetch->start();
    return future;
}

} // namespace

QFuture<HymnPortionData> fetchHymnPortionData(const HymnMetadata& metadata, FetchHymnOptions options)
{
    // An empty id would ask the catalogue for "/hymns//hymn.fb".
    return startFetch(metadata, std::move(options), HymnFetch::Mode::cacheFirst,
                      std::invalid_argument("Cannot load a hymn without an id"));
}

QFuture<HymnPortionData> redownloadHymn(const HymnMetadata& metadata, FetchHymnOptions options)
{
    return startFetch(metadata, std::move(options), HymnFetch::Mode::refetch,
                      HymnUpdateError("Cannot update a hymn without an id"));
}

HymnPortionData hymnPortionDataFromRecord(const HymnMetadata& metadata, const QByteArray& record,
                                          const std::optional<QStringList>& selectedPartLabels)
{
    const Hymn hymn = Hymn::fromBytes(record);
    const bool branding = hymn.embeddedBranding();

    // The title portion goes in first, so the list is never empty and the stable sort keeps the
    // title ahead of parts that compare equal to it.
    QList<PortionItem> supported{titlePortion(metadata.id, hymn)};
    if (const auto parts = hymn.parts()) {
        for (qsizetype i = 0; i < parts->size(); ++i) {
            supported.append(partPortion(metadata.id, i, (*parts)[i], branding));
        }
    }
    // Parts that compare equal keep their record order. The sort must come before PortionIndex is
    // built, as that stores positions.
    std::stable_sort(supported.begin(), supported.end(), [](const PortionItem& a, const PortionItem& b) {
        return comparePortions(a.label, b.label) < 0;
    });

    QStringList arrangement;
    // An empty selection counts as none. The default is then worked out from the sorted labels,
    // the title's included.
    if (selectedPartLabels && !selectedPartLabels->isEmpty()) {
        arrangement = *selectedPartLabels;
    } else {
        QStringList labels;
        for (const PortionItem& p : supported) {
            labels << p.label;
        }
        arrangement = calculateDefaultParts(labels);
    }

    const PortionIndex index(supported);
    QList<PortionItem> sequence;
    for (qsizetype j = 0; j < arrangement.size(); ++j) {
        const PortionItem& source = index.portionFor(arrangement[j]);
        // An arrangement may repeat a portion, so each entry gets its own id: in Verse 1, Chorus,
        // Verse 2, Chorus the chorus becomes "part_205_1_seq_1_…" and "part_205_1_seq_3_…". The
        // clock value sets apart sequences built from the same record at different times.
        sequence.append(source.copyWith({
            .uniqueId = QStringLiteral("%1_seq_%2_%3").arg(source.uniqueId).arg(j).arg(clock::nowMicros()),
            .isEnabled = true,
        }));
    }
    return HymnPortionData{.defaultSequence = sequence, .supportedPortions = supported};
}

// The record carries the asked hymn's id, title and number around fixed text, so its title slide
// names the requested hymn while the parts are the sample's. Users of the data tell it apart by
// isFallback, which deliver sets along with the reason.
QByteArray generateFallbackFlatbuffer(const HymnMetadata& metadata)
{
    auto part = [](HymnPartype type, const char* label, const char* content) {
        return HymnPartObjectBuilder{
            .type = type, .label = QString::fromUtf8(label), .content = QString::fromUtf8(content)};
    };
    // No assets are given, so the sample shows as text only.
    return HymnObjectBuilder{
        .id = metadata.id,
        .title = metadata.title,
        .number = metadata.number,
        .hymnal = HymnalObjectBuilder{.id = metadata.hymnalId, .title = defaultHymnalTitle},
        .parts =
            QList<HymnPartObjectBuilder>{
                part(HymnPartype::Verse1, "Verse 1",
                     "Amazing grace! How sweet the sound\nThat saved a wretch like me!\nI once was lost, but "
                     "now am "
                     "found;\nWas blind, but now I see."),
                part(HymnPartype::Chorus, "Chorus",
                     "O how I love Jesus,\nO how I love Jesus,\nO how I love Jesus,\nBecause He first loved "
                     "me."),
                part(HymnPartype::Verse2, "Verse 2",
                     "'Twas grace that taught my heart to fear,\nAnd grace my fears relieved;\nHow precious "
                     "did that "
                     "grace appear\nThe hour I first believed!"),
                part(HymnPartype::Verse3, "Verse 3",
                     "Through many dangers, toils and snares,\nI have already come;\n'Tis grace hath brought "
                     "me safe "
                     "thus far,\nAnd grace will lead me home."),
                part(HymnPartype::Amen, "Amen", "Amen, Amen."),
            },
    }
        .toBytes();
}

// A std::exception from the delete ends here in the log, so the returned future finishes normally
// and callers can chain on it without a handler. The continuation has no context and may run off
// the caller's thread, so it holds its own copy of the id.
QFuture<void> deleteCachedHymn(const QString& id, AppDatabase* database)
{
    AppDatabase& db = database ? *database : appDatabase();
    return db.hymnsCache().deleteById(id).then([id](QFuture<int> f) {
        try {
            f.waitForFinished();
        } catch (const std::exception& e) {
            portionLog().warning(QStringLiteral("Failed to delete cached hymn %1").arg(id),
                               log::ErrorInfo::from(e));
        }
    });
}

} // namespace vsp
