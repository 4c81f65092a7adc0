#pragma once

// A studio state of the test's own with the editing services around it: the real slide compiler
// over a local account state, and a hymn fetch the test answers when it likes.

#include "accounts/AccountState.h"
#include "editing/ServiceEditingServices.h"
#include "hymns/SlideCompiler.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <memory>

namespace vsp::editing::testing {

inline ServiceTextItem textItem(const QString& id, const QString& label, const QString& content = QString())
{
    return ServiceTextItem{{.uniqueId = id, .label = label}, content.isEmpty() ? label : content};
}

inline ServiceTextItem endItem()
{
    return textItem(QStringLiteral("end_service_1"), QStringLiteral("End of Service"),
                    QStringLiteral("Go in peace"));
}

/// Two text items, "a" and "b", then the end-of-service item.
inline std::vector<ServiceItem> abEnd()
{
    return {textItem(QStringLiteral("a"), QStringLiteral("A")), textItem(QStringLiteral("b"), QStringLiteral("B")),
            endItem()};
}

inline QStringList idsOf(const std::vector<ServiceItem>& items)
{
    QStringList ids;
    for (const ServiceItem& item : items) {
        ids << itemUniqueId(item);
    }
    return ids;
}

/// Runs the event loop until `done` holds; the deadline only keeps a broken test from hanging
/// (an animation's end or a queued continuation can take seconds on a busy machine).
template <class F> bool waitFor(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

struct EditingFixture {
    StudioState studio{StudioServices{}};
    AccountState accounts;
    /// The fetch the picker started last (answered by the test).
    std::shared_ptr<QPromise<HymnPortionData>> pendingFetch;
    std::vector<HymnMetadata> fetchedHymns;
    std::vector<std::optional<QString>> fetchTokens;
    /// How often "Import Slides..." asked for pictures.
    int slideImports = 0;

    /// The service becomes `items` as a loaded document does (no undo step); the active slide
    /// stays where it is.
    void startWith(std::vector<ServiceItem> items)
    {
        ServiceOrderDocument document = studio.createCurrentDocument();
        document.items = std::move(items);
        studio.loadFromDocument(document,
                                {.file = std::nullopt, .recordUndo = false, .keepActiveSlide = true});
    }

    ServiceEditingServices services()
    {
        return ServiceEditingServices{
            .studio = &studio,
            .compileSlides =
                [this](const std::vector<ServiceItem>& items, const SlideStyle& style) {
                    return compilePresentationSlides(
                        items, style,
                        SlideCompileOptions{.accounts = &accounts,
                                            .startSpan = [](const QString&, const Json&) {
                                                return SpanEnd([](const Json&) {});
                                            }});
                },
            .isPurchased = [this](const QString& id) { return accounts.isPurchased(id); },
            .allPurchasedIds = [this] { return accounts.allPurchasedIds(); },
            .cnmPurchasedIds = [this] { return accounts.cnmPurchasedIds(); },
            .tlmPurchasedIds = [this] { return accounts.tlmPurchasedIds(); },
            .tokenForHymn = [](const HymnMetadata& hymn) -> std::optional<QString> {
                return QStringLiteral("token-for-") + hymn.hymnalId;
            },
            .fetchHymnParts =
                [this](const HymnMetadata& hymn, const std::optional<QString>& token) {
                    fetchedHymns.push_back(hymn);
                    fetchTokens.push_back(token);
                    pendingFetch = std::make_shared<QPromise<HymnPortionData>>();
                    pendingFetch->start();
                    return pendingFetch->future();
                },
            .importSlideImages = [this](QWidget*) { ++slideImports; },
        };
    }

    void answerFetch(const HymnPortionData& data)
    {
        pendingFetch->addResult(data);
        pendingFetch->finish();
    }
};

inline PortionItem portion(const QString& id, const QString& label, const QString& content,
                           bool title = false)
{
    return PortionItem{.uniqueId = id, .label = label, .content = content, .isTitle = title};
}

/// A hymn's parts: title, Verse 1, Chorus (played Verse 1, Chorus by default).
inline HymnPortionData sampleParts()
{
    const PortionItem title =
        portion(QStringLiteral("p_title"), QStringLiteral("Title"), QStringLiteral("Amazing Grace"), true);
    const PortionItem verse =
        portion(QStringLiteral("p_v1"), QStringLiteral("Verse 1"),
                QStringLiteral("Amazing grace how sweet the sound\nThat saved a wretch like me"));
    const PortionItem chorus = portion(QStringLiteral("p_ch"), QStringLiteral("Chorus"),
                                       QStringLiteral("My chains are gone\nI've been set free"));
    return HymnPortionData{.defaultSequence = {title, verse, chorus},
                           .supportedPortions = {title, chorus, verse}};
}

inline std::vector<HymnMetadata> sampleCatalog()
{
    return {
        HymnMetadata{.id = QStringLiteral("tlm_101"),
                     .number = QStringLiteral("101"),
                     .hymnalId = QStringLiteral("TLM"),
                     .title = QStringLiteral("Amazing Grace")},
        HymnMetadata{.id = QStringLiteral("cnmr_7"),
                     .number = QStringLiteral("7"),
                     .hymnalId = QStringLiteral("CNMR"),
                     .title = QStringLiteral("Amazing Love")},
        HymnMetadata{.id = QStringLiteral("tlm_205"),
                     .number = QStringLiteral("205"),
                     .hymnalId = QStringLiteral("TLM"),
                     .title = QStringLiteral("Holy, Holy, Holy")},
    };
}

} // namespace vsp::editing::testing
