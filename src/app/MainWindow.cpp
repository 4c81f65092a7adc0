#include "app/MainWindow.h"

#include "accounts/AccountState.h"
#include "accounts/ui/AccountSaveCloseGuard.h"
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
    // Closing the studio's window ends the program: an account change still on its way to the
    // keyring is stored first, or the user is told it is not.
    new accounts_ui::AccountSaveCloseGuard(home, accountState());
    return home;
}

} // namespace vsp::app
