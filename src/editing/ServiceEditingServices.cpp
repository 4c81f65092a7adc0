/*
 * Binds the editing panes' service set to the process-wide studio and account state, and moves the
 * selection after a pick or an edit. The picture import is supplied from outside through
 * installSlideImport() and copied into each set when that set is built. Both selection functions
 * write to the studio state in the set they are given, so they work equally on a state passed in
 * by a test.
 */
#include "editing/ServiceEditingServices.h"

#include "accounts/AccountState.h"
#include "hymns/SlideCompiler.h"
#include "studio/StudioState.h"

namespace vsp::editing {

namespace {

// The function-local static is created on first use, so installing does not depend on the
// initialisation order of other files. It holds an empty function until then.
std::function<void(QWidget*)>& slideImport()
{
    static std::function<void(QWidget*)> import;
    return import;
}

} // namespace

void installSlideImport(std::function<void(QWidget* context)> import) { slideImport() = std::move(import); }

ServiceEditingServices programEditingServices()
{
    return ServiceEditingServices{
        .studio = &studioState(),
        .compileSlides = [](const std::vector<ServiceItem>& items,
                            const SlideStyle& style) { return compilePresentationSlides(items, style); },
        .isPurchased = [](const QString& hymnId) { return accountState().isPurchased(hymnId); },
        .allPurchasedIds = [] { return accountState().allPurchasedIds(); },
        .cnmPurchasedIds = [] { return accountState().cnmPurchasedIds(); },
        .tlmPurchasedIds = [] { return accountState().tlmPurchasedIds(); },
        // Each hymn is downloaded with the token of an account that serves it (its purchases,
        // then its provider), not with one provider's token for every hymn.
        .tokenForHymn = [](const HymnMetadata& hymn) { return accountState().getAuthTokenForHymn(hymn); },
        .fetchHymnParts =
            [](const HymnMetadata& hymn, const std::optional<QString>& token) {
                return fetchHymnPortionData(hymn, FetchHymnOptions{.authToken = token});
            },
        .importSlideImages = slideImport(),
    };
}

void selectServiceItem(const ServiceEditingServices& services, const ServiceItem& item)
{
    StudioState& studio = *services.studio;
    const QString id = itemUniqueId(item);
    // Keeps the reads made in here from becoming dependencies of an effect that happens to call
    // this function.
    reactive::untracked([&] {
        studio.selectedServiceItemId.set(id);
        // The studio's compiled slides, compiled again only when the service changed since.
        const std::shared_ptr<const CompiledSlideList> slides = studio.presentationSlides.peek();
        for (std::size_t i = 0; i < slides->size(); ++i) {
            if ((*slides)[i].serviceItemId == id) {
                // Stops at the item's first slide: with slides belonging to A, A, B, picking B
                // sets index 2. An item without slides leaves the active index unchanged, though
                // the item is still selected.
                studio.activeSlideIndex.set(int(i));
                return;
            }
        }
    });
}

void selectEditedServiceItem(const ServiceEditingServices& services, const ServiceItem& item)
{
    StudioState& studio = *services.studio;
    // During a presentation only the selected id changes. activeSlideIndex is not touched, even
    // when the edited item has slides of its own.
    if (studio.isPresenting.peek()) {
        studio.selectedServiceItemId.set(itemUniqueId(item));
        return;
    }
    selectServiceItem(services, item);
}

} // namespace vsp::editing
