#pragma once

// What StudioState uses of the other areas, as small function sets, so that the state works with
// what the program has (a missing function acts as "nothing there") and tests can fake every
// collaborator. StudioServices::standard() wires the program's real services.
//
// Every function is called on the UI thread; futures deliver their results there.

#include "documents/AutosaveRows.h"
#include "model/HymnMetadata.h"
#include "model/Scheduler.h"
#include "model/ServiceOrderDocument.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

using HymnCatalog = std::vector<HymnMetadata>;

/// The hymn catalogue and the hymn cache. Each future is expected not to fail (the services
/// absorb their own failures); one that fails anyway ends StudioState::init at that step.
struct StudioCatalogServices {
    /// The built-in catalogue; missing: empty.
    std::function<QFuture<HymnCatalog>()> loadLocalCatalog;
    /// The custom hymns kept in the database; missing: none.
    std::function<QFuture<HymnCatalog>()> loadAllCustomHymnsFromDatabase;
    /// Deletes invalid cached records and gives their ids; missing: nothing deleted.
    std::function<QFuture<QSet<QString>>()> purgeInvalidCachedHymns;
    /// The ids of every cached hymn record; missing: none.
    std::function<QFuture<QSet<QString>>()> getCachedHymnIds;
    /// The remote catalogue, or none when it is unavailable; missing: none.
    std::function<QFuture<std::optional<HymnCatalog>>()> syncRemoteCatalog;
    /// Deletes a custom hymn's record; missing: done at once.
    std::function<QFuture<void>(const QString& hymnId)> deleteCustomHymnFromDatabase;
};

/// The account state's part in the studio's start-up and custom hymns. Missing functions do
/// nothing (no account is connected).
struct StudioAccountServices {
    std::function<void(const QString& hymnId)> addCustomEntitlement;
    std::function<void(const QStringList& hymnIds)> addCustomEntitlements;
    /// Starts the account state with the catalogue; not waited for.
    std::function<void(const HymnCatalog& catalog)> init;
    std::function<bool()> isCnmLoggedIn;
    std::function<bool()> isTlmLoggedIn;
    /// Refresh the purchases of the catalogue-service and the publisher accounts; not waited for.
    std::function<void(const HymnCatalog& catalog)> fetchCnmPurchases;
    std::function<void(const HymnCatalog& catalog)> fetchTlmPurchases;
};

/// One live presentation of a hymn item, as the usage records take it.
struct HymnPresentationRecord {
    std::optional<QString> ccliNumber;
    HymnMetadata metadata;
    /// Every part of the item, enabled or not.
    int portionCount = 0;
    QString serviceTitle;
    std::optional<QString> stakeholders;
    friend bool operator==(const HymnPresentationRecord&, const HymnPresentationRecord&) = default;
};

/// The autosave and the usage records.
struct StudioDocumentServices {
    /// Writes the autosave file and rows; the future fails when a write failed. Missing:
    /// nothing is written and the save succeeds.
    std::function<QFuture<void>(const ServiceOrderDocument&)> saveToAutosave;
    /// The same, finished before it returns (the last save when the program quits); throws
    /// when a write failed. Missing: saveToAutosave, waited for.
    std::function<void(const ServiceOrderDocument&)> saveToAutosaveNow;
    /// The autosaved service, or none, with the copies kept of refused sources. Missing: none.
    std::function<QFuture<AutosaveRestore>()> loadFromAutosave;
    /// Starts the usage records (not waited for).
    std::function<void()> startUsageRecords;
    /// Records one live presentation (not waited for; its result is not used).
    std::function<void(const HymnPresentationRecord&)> recordHymnPresentation;
};

struct StudioServices {
    StudioCatalogServices catalog;
    StudioAccountServices accounts;
    StudioDocumentServices documents;
    /// The autosave debounce's timers; missing: defaultScheduler() (QTimers). Must outlive the
    /// state.
    Scheduler* scheduler = nullptr;

    /// The program's services: the built-in, custom and remote catalogue and the hymn cache, the
    /// account state's entitlements and sign-in flags, the autosave through
    /// serviceOrderPersistence(), the usage records through hymnAnalyticsService(), real timers.
    /// Starting the account state and refreshing purchases are not wired yet. UI thread, after
    /// the application object.
    static StudioServices standard();
};

} // namespace vsp
