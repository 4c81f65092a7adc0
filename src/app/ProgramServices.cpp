#include "app/ProgramServices.h"

#include "database/AppDatabase.h"
#include "documents/DatabaseAutosaveRowStore.h"
#include "documents/ServiceOrderPersistence.h"
#include "hymns/HymnPortionData.h"

#include <memory>
#include <vector>

namespace vsp::app {

void installProgramServices()
{
    ServiceOrderPersistence& persistence = serviceOrderPersistence();
    persistence.setAutosaveRowStore(std::make_shared<DatabaseAutosaveRowStore>(appDatabase()));
    persistence.setSupportedPortionsLoader([](const HymnMetadata& metadata) {
        return fetchHymnPortionData(metadata).then([](const HymnPortionData& data) {
            // The built-in sample stands in for a hymn no source has: its parts are not this
            // hymn's and carry no pictures to attach.
            if (data.isFallback) {
                return std::vector<PortionItem>();
            }
            return std::vector<PortionItem>(data.supportedPortions.begin(), data.supportedPortions.end());
        });
    });
}

} // namespace vsp::app
