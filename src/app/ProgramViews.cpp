/*
 * Installs a slide-import callback that looks up studioCommands() at each import and passes the
 * calling widget on.
 */
#include "app/ProgramViews.h"

#include "editing/ServiceEditingServices.h"
#include "shell/CommandSurfaces.h"
#include "shell/StudioCommands.h"

namespace vsp::app {

void installProgramViews()
{
    editing::installSlideImport([](QWidget* context) { shell::studioCommands().importSlideImages(context); });
}

} // namespace vsp::app
