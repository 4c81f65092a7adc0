/*
 * Fills the function sets that StudioState works through with thin forwarders to the catalogue,
 * account, autosave and usage services. Data passes straight through except for catalogues, which
 * are converted between the services' QList and the vector used by the state. The forwarders look
 * their service up when called, not when they are wired.
 */
#include "studio/StudioServices.h"

#include "accounts/AccountState.h"
#include "documents/HymnAnalyticsService.h"
#include "documents/ServiceOrderPersistence.h"
#include "hymns/HymnCacheCatalog.h"
#include "hymns/HymnCatalog.h"

namespace vsp {

namespace {

// Copies each entry, since the two list types share no storage.
HymnCatalog toCatalog(const QList<HymnMetadata>& entries)
{
    return HymnCatalog(entries.begin(), entries.end());
}

} // namespace

StudioServices StudioServices::standard()
{
    StudioServices services;

    StudioCatalogServices& catalog = services.catalog;
    catalog.loadLocalCatalog = [] { return loadLocalCatalog().then(&toCatalog); };
    catalog.loadAllCustomHymnsFromDatabase = [] { return loadAllCustomHymnsFromDatabase().then(&toCatalog); };
    catalog.purgeInvalidCachedHymns = [] { return purgeInvalidCachedHymns(); };
    catalog.getCachedHymnIds = [] { return getCachedHymnIds(); };
    catalog.syncRemoteCatalog = [] {
        // The absent result stays absent and an empty list stays an empty catalogue;
        // StudioState::init falls back to the local catalogue for both. The conversion has no
        // context object, so it may run on the thread that finishes the future and must touch no
        // shared state.
        return syncRemoteCatalog().then([](const std::optional<QList<HymnMetadata>>& remote) {
            return remote ? std::optional<HymnCatalog>(toCatalog(*remote)) : std::nullopt;
        });
    };
    catalog.deleteCustomHymnFromDatabase = [](const QString& id) { return deleteCustomHymnFromDatabase(id); };

    StudioAccountServices& accounts = services.accounts;
    accounts.addCustomEntitlement = [](const QString& id) { accountState().addCustomEntitlement(id); };
    accounts.addCustomEntitlements = [](const QStringList& ids) {
        accountState().addCustomEntitlements(ids);
    };
    accounts.init = [](const HymnCatalog& catalog) {
        // The shared pointer holds a copy, so the account state can keep the catalogue after the
        // caller's reference has gone.
        accountState().init(std::make_shared<const HymnCatalog>(catalog));
    };
    accounts.fetchCnmPurchases = [](const HymnCatalog& catalog) {
        accountState().fetchCnmPurchases(std::make_shared<const HymnCatalog>(catalog));
    };
    accounts.fetchTlmPurchases = [](const HymnCatalog& catalog) {
        accountState().fetchTlmPurchases(std::make_shared<const HymnCatalog>(catalog));
    };
    accounts.isCnmLoggedIn = [] { return accountState().isCnmLoggedIn(); };
    accounts.isTlmLoggedIn = [] { return accountState().isTlmLoggedIn(); };

    services.documents.saveToAutosave = [](const ServiceOrderDocument& document) {
        return serviceOrderPersistence().saveToAutosave(document);
    };
    services.documents.saveToAutosaveNow = [](const ServiceOrderDocument& document) {
        serviceOrderPersistence().saveToAutosaveNow(document);
    };
    services.documents.loadFromAutosave = [] { return serviceOrderPersistence().restoreAutosave(); };
    services.documents.startUsageRecords = [] { hymnAnalyticsService().init(); };
    // Spreads the record over the service's separate arguments; their order here must follow that
    // service's signature.
    services.documents.recordHymnPresentation = [](const HymnPresentationRecord& record) {
        hymnAnalyticsService().recordHymnPresentation(record.ccliNumber, record.metadata, record.portionCount,
                                                      record.serviceTitle, record.stakeholders);
    };
    // A plain pointer with no ownership: the scheduler has to live as long as the state that uses
    // it.
    services.scheduler = &defaultScheduler();
    return services;
}

} // namespace vsp
