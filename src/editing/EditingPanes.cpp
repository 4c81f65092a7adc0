/*
 * Creates the widgets of the editing area and connects them to the program's shared services and
 * studio state. One function picks a pane by its tab id, the other wraps the slide canvas editor
 * for a single text item. The widgets are created without a parent, so the caller has to give them
 * one or delete them.
 */
#include "editing/EditingPanes.h"

#include "editing/AddHymnModal.h"
#include "editing/CustomSlideCanvasEditor.h"
#include "editing/PresentationOptionsPane.h"
#include "editing/PropertiesPane.h"
#include "editing/ServiceEditingServices.h"
#include "editing/ServiceSequencePane.h"
#include "editing/TemplatesPane.h"
#include "editing/VerticalFilmStripPane.h"
#include "render/PictureProvider.h"
#include "studio/StudioState.h"

namespace vsp::editing {

namespace {

// The inspector over the program's state: slides compiled with the user's purchases, wallpaper
// pictures from the process-wide picture provider, hymns picked with the service order's picker.
QWidget* buildPropertiesPane()
{
    // `studio` is dereferenced below, so the services must be set up before this pane is
    // requested.
    const ServiceEditingServices services = programEditingServices();
    return new PropertiesPane(
        *services.studio,
        PropertiesPaneOptions{
            .isPurchased = services.isPurchased,
            .loadPicture =
                [](const QString& address, QObject* context, std::function<void(const QImage&)> ready) {
                    // Passing `context` to the continuation ties it to that object: `ready` runs
                    // in its thread and is not called once it has been destroyed.
                    pictureProvider().load(address).then(context,
                                                         [ready](const QImage& picture) { ready(picture); });
                },
            .pickHymn =
                [services](QWidget* context, const QString& title, const ServiceItem& existing,
                           std::function<bool(const ServiceItem&)> picked) {
                    showAddHymnDialog(context, services, std::move(picked), title, existing);
                },
        });
}

} // namespace

// Ids are compared exactly, including case, and an unknown one gives null, which the caller must
// handle.
QWidget* buildEditingPane(const QString& tabId)
{
    if (tabId == QLatin1String("properties")) {
        return buildPropertiesPane();
    }
    if (tabId == QLatin1String("service")) {
        return new ServiceSequencePane(programEditingServices());
    }
    if (tabId == QLatin1String("slides")) {
        return new VerticalFilmStripPane(programEditingServices());
    }
    if (tabId == QLatin1String("presentation")) {
        return new PresentationOptionsPane(studioState());
    }
    if (tabId == QLatin1String("templates")) {
        return new TemplatesPane(studioState());
    }
    return nullptr;
}

QWidget* buildTextItemEditor(const ServiceTextItem& item, std::function<void(const ServiceItem&)> onChanged,
                             bool widescreen)
{
    return new CustomSlideCanvasEditor(
        studioState(), item,
        [onChanged = std::move(onChanged)](const ServiceTextItem& edited) {
            // The canvas reports a text item while the caller expects the general item type, hence
            // the wrapping; an empty callback is skipped, since calling it would throw.
            if (onChanged) {
                onChanged(ServiceItem(edited));
            }
        },
        widescreen);
}

} // namespace vsp::editing
