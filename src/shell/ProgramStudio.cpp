/*
 * Forwards the main window's calls to process-wide objects that are looked up anew on each call,
 * so the class itself holds no state. Values the window is built from are read with get(), which
 * lets a reactive reader run again when they change; one-off questions use peek() and create no
 * such dependency. Account data is converted into the shell's own banner and flag types on the
 * way.
 */
#include "shell/ProgramStudio.h"

#include "accounts/AccountState.h"
#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/TelemetryService.h"
#include "model/Logger.h"
#include "presentation/StudioWindowOrchestrator.h"
#include "remote/RemoteServerService.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QFuture>

namespace vsp::shell {

namespace {

log::Logger appLog() { return log::Logger::get(QStringLiteral("vsp.app")); }

// Only the two states the banner tells apart are mapped; any other state, including one added
// later, becomes Other.
BannerAccount::Sync bannerSync(const AccountSyncState& state)
{
    if (std::holds_alternative<AccountSyncing>(state)) {
        return BannerAccount::Sync::Syncing;
    }
    if (std::holds_alternative<AccountReauthRequired>(state)) {
        return BannerAccount::Sync::ReauthRequired;
    }
    return BannerAccount::Sync::Other;
}

} // namespace

FeatureFlagContext currentDesktopFlagContext()
{
    QList<FlagContextAccount> accounts;
    for (const ConnectedHymnAccount& account : accountState().accounts().get()) {
        accounts.append(
            FlagContextAccount{.providerName = toName(account.providerType), .email = account.email});
    }
    return buildDesktopFeatureFlagContext(accounts);
}

// The two functions ask the account state whenever they are called, so their answers stay current.
// The accounts list is a snapshot, and a reactive caller gets a new one when the list changes.
HymnAccess currentHymnAccess()
{
    HymnAccess access{
        .isPurchased = [](const QString& hymnId) { return accountState().isPurchased(hymnId); },
        .providersForHymn =
            [](const HymnMetadata& hymn) {
                QStringList names;
                for (HymnProviderType provider : AccountState::providersForHymn(hymn)) {
                    names << toName(provider);
                }
                return names;
            },
        .accounts = {},
    };
    for (const ConnectedHymnAccount& account : accountState().accounts().get()) {
        access.accounts.push_back(BannerAccount{.id = account.id,
                                                .provider = toName(account.providerType),
                                                .sync = bannerSync(account.syncState)});
    }
    return access;
}

// All seven inputs are read with get(), so a change to any of them makes a reactive caller build a
// new view model.
WindowViewModel ProgramStudio::viewModel() const
{
    // The studio's one compiled list: a change of slide compiles nothing.
    StudioState& studio = studioState();
    const SlideStyle& style = studio.slideStyle.get();
    return makeWindowViewModel(studio.serviceItems.get(), studio.presentationSlides.get(),
                               studio.activeSlideIndex.get(), style,
                               studio.sheetMusicStyle.get(), studio.isWidescreen.get(),
                               studio.displayOverrideMode().get());
}

WorkspacePanelsMachine& ProgramStudio::workspacePanels() { return studioState().workspacePanelsMachine; }

bool ProgramStudio::isFlagEnabled(const QString& key) const { return featureFlagService().isEnabled(key); }

bool ProgramStudio::isRemoteServerRunning() const { return remote::remoteServerService().isRunning(); }

bool ProgramStudio::hasAnyAccountLoggedIn() const
{
    // Read through the list so that a connected or removed account re-runs the reader.
    return !accountState().accounts().get().empty();
}

// Returns before loading has finished. With qApp as context, the failure handler runs on the
// application's thread and is dropped if the application object is gone. It handles exceptions
// derived from std::exception.
void ProgramStudio::startLoading()
{
    // A failure that escapes the studio's own loading reaches the process's guard.
    studioState().init().onFailed(qApp, [](const std::exception& error) {
        appLog().shout(QStringLiteral("Uncaught zone error"), log::ErrorInfo::from(error));
        telemetryService().flushBestEffort();
    });
}

void ProgramStudio::undo() { studioState().undo(); }

void ProgramStudio::redo() { studioState().redo(); }

int ProgramStudio::activeSlideIndex() const { return studioState().activeSlideIndex.peek(); }

void ProgramStudio::setActiveSlideIndex(int index) { studioState().activeSlideIndex.set(index); }

void ProgramStudio::setSelectedServiceItemId(const QString& uniqueId)
{
    studioState().selectedServiceItemId.set(uniqueId);
}

void ProgramStudio::setServiceItems(std::vector<ServiceItem> items, const QString& mergeKey)
{
    StudioState& studio = studioState();
    // The lambda refers to local variables and moves items out, so it relies on edit running it
    // once and before returning.
    studio.edit(mergeKey, [&] { studio.serviceItems.set(std::move(items)); });
}

// Returns a copy, so the caller can change it freely and hand it back through setServiceItems.
std::vector<ServiceItem> ProgramStudio::serviceItems() const { return studioState().serviceItems.peek(); }

// The shared pointer keeps this list alive for the caller even after the studio has switched to a
// newer one.
std::shared_ptr<const CompiledSlideList> ProgramStudio::currentSlides() const
{
    return studioState().presentationSlides.peek();
}
void ProgramStudio::spawnPresentationWindows(PresentationLaunchMode mode)
{
    // The qualification is required: the bare name would find this member function and call it
    // again without end.
    vsp::spawnPresentationWindows(mode);
}

void ProgramStudio::closePresentationWindows() { vsp::closePresentationWindows(); }

bool ProgramStudio::isPresenting() const { return studioState().isPresenting.peek(); }

void ProgramStudio::refreshAccount(const QString& accountId) { accountState().refreshAccount(accountId); }

void ProgramStudio::refreshFeatureFlags(const FeatureFlagContext& context)
{
    featureFlagService().refresh(context);
}

} // namespace vsp::shell
