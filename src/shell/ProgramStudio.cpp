#include "shell/ProgramStudio.h"

#include "accounts/AccountState.h"
#include "diagnostics/FeatureFlagService.h"
#include "hymns/SlideCompiler.h"
#include "model/Logger.h"

namespace vsp::shell {

namespace {

log::Logger appLog() { return log::Logger::get(QStringLiteral("vsp.app")); }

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
        accounts.append(FlagContextAccount{.providerName = toName(account.providerType), .email = account.email});
    }
    return buildDesktopFeatureFlagContext(accounts);
}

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

ProgramStudio::ProgramStudio() = default;

WindowViewModel ProgramStudio::viewModel() const
{
    std::vector<ServiceItem> items = items_.get();
    const SlideStyle& style = slideStyle_.get();
    std::vector<CompiledSlide> slides = compilePresentationSlides(items, style);
    return makeWindowViewModel(std::move(items), std::move(slides), activeSlideIndex_.get(), style,
                               sheetMusicStyle_.get(), isWidescreen_.get(), DisplayOverrideMode::normal);
}

bool ProgramStudio::isFlagEnabled(const QString& key) const { return featureFlagService().isEnabled(key); }

bool ProgramStudio::hasAnyAccountLoggedIn() const
{
    accountState().accounts().get();
    return accountState().hasAnyAccountLoggedIn();
}

void ProgramStudio::startLoading() {}

void ProgramStudio::selectLeftTab(const QString& tabId, bool forceShow)
{
    PanelsState next = panels_.peek();
    if (!forceShow && next.leftTab == tabId && next.leftVisible) {
        next.leftVisible = false;
    } else {
        next.leftTab = tabId;
        next.leftVisible = true;
    }
    panels_.set(next);
}

void ProgramStudio::selectRightTab(const QString& tabId, bool forceShow)
{
    PanelsState next = panels_.peek();
    if (!forceShow && next.rightTab == tabId && next.rightVisible) {
        next.rightVisible = false;
    } else {
        next.rightTab = tabId;
        next.rightVisible = true;
    }
    panels_.set(next);
}

void ProgramStudio::toggleLeftSidebar() { panels_.update([](PanelsState& p) { p.leftVisible = !p.leftVisible; }); }

void ProgramStudio::toggleRightInspector()
{
    panels_.update([](PanelsState& p) { p.rightVisible = !p.rightVisible; });
}

void ProgramStudio::toggleBottomStrip() { panels_.update([](PanelsState& p) { p.bottomVisible = !p.bottomVisible; }); }

void ProgramStudio::undo() {}

void ProgramStudio::redo() {}

std::vector<CompiledSlide> ProgramStudio::compileCurrentSlides() const
{
    return reactive::untracked([this] { return compilePresentationSlides(items_.peek(), slideStyle_.peek()); });
}

void ProgramStudio::spawnPresentationWindows(LaunchMode) {}

void ProgramStudio::closePresentationWindows() {}

void ProgramStudio::refreshAccount(const QString&)
{
    appLog().info(QStringLiteral("Refreshing account purchases is not available yet"));
}

void ProgramStudio::refreshFeatureFlags(const FeatureFlagContext& context) { featureFlagService().refresh(context); }

} // namespace vsp::shell
