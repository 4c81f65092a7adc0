#include "app/MainWindow.h"

#include "editing/EditingPanes.h"
#include "shell/CommandSurfaces.h"
#include "shell/ProgramStudio.h"
#include "shell/StudioPanes.h"
#include "shell/VesperlineHome.h"

namespace vsp::app {

shell::VesperlineHome* buildMainWindow(shell::ProgramStudio& studio)
{
    auto* home = new shell::VesperlineHome(
        studio, {.left = shell::buildStudioLeftPane, .right = shell::buildStudioRightPane});
    shell::installCommandSurfaces(*home);
    home->setTextItemEditorBuilder(editing::buildTextItemEditor);
    return home;
}

} // namespace vsp::app
