#include "studio/StudioServices.h"

#include "documents/HymnAnalyticsService.h"
#include "documents/ServiceOrderPersistence.h"

namespace vsp {

StudioServices StudioServices::standard()
{
    StudioServices services;
    services.documents.saveToAutosave = [](const ServiceOrderDocument& document) {
        return serviceOrderPersistence().saveToAutosave(document);
    };
    services.documents.saveToAutosaveNow = [](const ServiceOrderDocument& document) {
        serviceOrderPersistence().saveToAutosaveNow(document);
    };
    services.documents.loadFromAutosave = [] { return serviceOrderPersistence().loadFromAutosave(); };
    services.documents.startUsageRecords = [] { hymnAnalyticsService().init(); };
    services.documents.recordHymnPresentation = [](const HymnPresentationRecord& record) {
        hymnAnalyticsService().recordHymnPresentation(record.ccliNumber, record.metadata, record.portionCount,
                                                      record.serviceTitle, record.stakeholders);
    };
    services.scheduler = &defaultScheduler();
    return services;
}

} // namespace vsp
