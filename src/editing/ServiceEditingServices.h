#pragma once

// What the service editing panes and dialogs use of the rest of the studio: the studio state,
// the slide compiler, the purchases and tokens of the account state, the hymn service and the
// picture import. The program's set (programEditingServices) forwards to the process's own
// objects; tests fake the outside calls and pass a state of their own.
//
// UI thread only.

#include "hymns/HymnPortionData.h"
#include "model/CompiledSlide.h"
#include "model/HymnMetadata.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vsp {
class StudioState;
}

namespace vsp::editing {

struct ServiceEditingServices {
    /// Required; must outlive every pane and dialog built with it.
    StudioState* studio = nullptr;
    /// Compiles slides of items that are not the service (a dialog's preview); the service's own
    /// slides are the studio's presentationSlides, compiled once per change of the service.
    std::function<std::vector<CompiledSlide>(const std::vector<ServiceItem>& items, const SlideStyle& style)>
        compileSlides{};
    /// Whether the hymn may show its sheet music.
    std::function<bool(const QString& hymnId)> isPurchased{};
    /// The purchase sets of the hymn picker's filters (tracked reads).
    std::function<QSet<QString>()> allPurchasedIds{};
    std::function<QSet<QString>()> cnmPurchasedIds{};
    std::function<QSet<QString>()> tlmPurchasedIds{};
    /// The access token of the account that serves this hymn, or none.
    std::function<std::optional<QString>(const HymnMetadata& hymn)> tokenForHymn{};
    /// The hymn's parts, downloaded with the given token when the cache does not hold them.
    std::function<QFuture<HymnPortionData>(const HymnMetadata& hymn, const std::optional<QString>& token)>
        fetchHymnParts{};
    /// Asks for picture files and adds one picture item per picture. Required by the service
    /// order's "Import Slides...".
    std::function<void(QWidget* context)> importSlideImages{};
};

/// The program's services: studioState(), compilePresentationSlides, accountState() and
/// fetchHymnPortionData.
ServiceEditingServices programEditingServices();

/// The program's slide-picture import for the service order's "Import Slides..." (it lives with
/// the studio's commands, above this area); the composition installs it (app::installProgramViews).
/// UI thread.
void installSlideImport(std::function<void(QWidget* context)> import);

/// Makes the item the selected one and its first slide the active slide (in the studio's
/// compiled slides of the service as it is now), as the main window does when an item is picked.
void selectServiceItem(const ServiceEditingServices& services, const ServiceItem& item);
/// The same for an item an edit has just made (a copy, an added item, a filled slot), except
/// that while a presentation runs the active slide stays where it is: an edit never moves what
/// the audience sees, only a pick of a slide or an item does.
void selectEditedServiceItem(const ServiceEditingServices& services, const ServiceItem& item);

} // namespace vsp::editing
